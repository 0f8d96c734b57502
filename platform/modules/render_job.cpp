// SPDX-License-Identifier: Apache-2.0
#include "render_job.h"

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "band_sender.h"
#include "module_process.h"
#include "ppm_stream.h"
#include "render_request.h"
#include "renderer_process.h"

void render_log_error(const std::string& message) {
    const std::string line = "ERROR: zqrendermodule: " + message + "\n";
    if (write(2, line.data(), line.size()) < 0) return;
}

int RenderJob::add_data(const void* bytes, size_t count) {
    // The file is created with the first block, so a job that sends none has no document and
    // render() returns 0 for it.
    if (!document_) {
        std::string error;
        document_ = DocumentFile::create(&error);
        if (!document_) {
            render_log_error(error);
            return -1;
        }
    }
    if (document_->append(bytes, count)) return 0;
    render_log_error("cannot store the document: " + std::string(std::strerror(errno)));
    return -1;
}

bool RenderJob::stop_requested() const {
    if (stop_flag_ != nullptr && *stop_flag_ != 0) return true;
    // The zero timeout makes this a pure check that does not wait or consume the command. Any
    // event counts, a hang-up included; a failing poll does not count as a stop.
    pollfd p{command_fd_, POLLIN, 0};
    return poll(&p, 1, 0) > 0 && p.revents != 0;
}

// Sends one rendered page as bands.
RenderJob::Outcome RenderJob::send_page(PpmStream& pages, const PpmHeader& page, int dpi,
                                        ModuleProcess& module) {
    BandHeader header = page_band_header(page.width, page.height, dpi, kBandHeight);
    // Widened before multiplying, because three times a large 32-bit width could wrap.
    const uint64_t line_bytes = uint64_t{page.width} * 3;
    const uint32_t bands = static_cast<uint32_t>(header.total_bands);
    band_.resize(line_bytes * kBandHeight);
    for (uint32_t i = 0; i < bands; ++i) {
        // The last band carries only the remaining lines: 300 lines in three bands go out as 128,
        // 128 and 44. The buffer keeps its full-band size and is filled only in part.
        const uint32_t lines = std::min<uint32_t>(kBandHeight, page.height - i * kBandHeight);
        const size_t bytes = lines * line_bytes;
        // Checked before each band, so a stop takes effect in the middle of a page too.
        if (stop_requested()) return Outcome::kStopped;
        if (!pages.read_bytes(band_.data(), bytes)) return Outcome::kRendererFailed;
        // The position is the band's index, not its first line.
        header.band_pos = static_cast<int32_t>(i);
        header.band_height = static_cast<int32_t>(lines);
        // The header command must precede its pixel bytes. If either cannot be written, the module
        // counts as gone.
        if (!send_command(module, kCmdBand, band_header_text(header)) ||
            !module.write_data(band_.data(), bytes)) {
            return Outcome::kModuleGone;
        }
    }
    return Outcome::kSent;
}

// Start of job and every page the renderer writes.
RenderJob::Outcome RenderJob::send_pages(PpmStream& pages, int dpi, ModuleProcess& module,
                                         int* page_count, std::string* error) {
    for (PpmHeader header;;) {
        switch (pages.next_page(&header, error)) {
            case PpmStream::Next::kEnd:
                return Outcome::kSent;
            case PpmStream::Next::kError:
                return Outcome::kRendererFailed;
            case PpmStream::Next::kPage:
                break;
        }
        if (Outcome out = send_page(pages, header, dpi, module); out != Outcome::kSent) return out;
        // Counts only pages sent whole; render() treats a count of zero as a failed document.
        ++*page_count;
    }
}

int RenderJob::render(std::string_view job) {
    // Returns before either child is started.
    if (!document_ || document_->size() == 0) return 0;
    const RenderRequest req = parse_render_request(job);
    RendererProcess renderer;
    if (!renderer.start(programs_.renderer, document_->fd(), req.resolution)) {
        render_log_error("cannot start the renderer: " + std::string(std::strerror(errno)));
        return -1;
    }
    ModuleProcess module;
    if (!module.start(programs_.rasterpdl, req.options, req.user, req.title, output_fd_)) {
        render_log_error("cannot start kvrasterpdl: " + std::string(std::strerror(errno)));
        return -1;
    }
    PpmStream pages(renderer.pages_fd());
    std::string error;
    int page_count = 0;
    // Pages are sent only once start of job, carrying the copies, has been written; otherwise the
    // module already counts as gone.
    Outcome out = send_command(module, kCmdStartJob, req.copies)
                      ? send_pages(pages, req.resolution, module, &page_count, &error)
                      : Outcome::kModuleGone;
    // A read or write that a stop interrupted is the stop, not a fault.
    if (stop_requested()) out = Outcome::kStopped;
    if (out == Outcome::kStopped) {
        // Both children are ended before returning. The result is -1 without an ERROR line from
        // here, and the module's exit status is ignored because the job has failed anyway.
        renderer.stop();
        kill(module.pid(), SIGTERM);
        module.finish();
        return -1;
    }
    // Only a renderer whose output was read to its end is left to finish by itself. In the other
    // cases it may still be writing pages that nobody will read, so it is stopped.
    const int renderer_status = out == Outcome::kSent ? renderer.finish() : renderer.stop();
    // A renderer that exits with 0 but delivered no page has not rendered the document.
    const bool rendered = out == Outcome::kSent && renderer_status == 0 && page_count > 0;
    const bool module_alive = out != Outcome::kModuleGone;
    // What kvrasterpdl holds of a document that did not render is dropped.
    if (!rendered && module_alive) send_command(module, kCmdCancel);
    // Sent after a cancel as well. The result is not checked, since the exit status from finish()
    // is what gets judged below.
    send_command(module, kCmdEndJob);
    const int module_status = module.finish();
    // With the module gone the renderer was stopped from here, so its status says nothing about
    // the document and is not reported.
    if (!rendered && module_alive) {
        // send_page has no access to `error`, so a page whose pixel data breaks off is reported
        // with the renderer status instead.
        render_log_error(!error.empty() ? "the document cannot be rendered: " + error
                                        : "the document cannot be rendered (renderer status " +
                                              std::to_string(renderer_status) + ")");
        return -1;
    }
    if (module_status != 0) {
        render_log_error("kvrasterpdl ended with status " + std::to_string(module_status));
        return -1;
    }
    return 0;
}
