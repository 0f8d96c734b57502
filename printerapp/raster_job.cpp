// SPDX-License-Identifier: Apache-2.0
#include "raster_job.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app_paths.h"
#include "band_sender.h"
#include "chain_environment.h"
#include "job_cancel_guard.h"
#include "job_device.h"
#include "job_request_pappl.h"
#include "module_process.h"
#include "output_pump.h"
#include "owned_fd.h"
#include "raster_lines.h"

namespace {

// Feeds the pages of one raster job to one kvrasterpdl process. raster_start_job opens the device
// and attaches a RasterJob to the PAPPL job; the page and line callbacks find it there, and
// raster_end_job takes it back and destroys it. start_page checks the header and starts the
// process at the first page to be printed, write_line gathers RGB lines in band_bytes_, and
// send_band passes them on when the band or the page is full. Meanwhile an OutputPump carries the
// printer data to the device. Once failed_ is set it stays set, and later pages and lines are
// turned away.
class RasterJob {
  public:
    RasterJob(pappl_job_t* job, JobDevice device, const ModelInfo& model)
        : job_(job), device_(std::move(device)), model_(model) {}
    ~RasterJob() { stop_module(); }

    bool start_page(const pappl_pr_options_t& options, unsigned page);
    void write_line(unsigned y, const unsigned char* line);
    bool end_page();
    bool end_job();

  private:
    bool fail(pappl_jreason_t reason, const std::string& message);
    bool start_module(const pappl_pr_options_t& options);
    bool send_band();
    void stop_module();

    pappl_job_t* job_;
    JobDevice device_;
    // Not owned: the ModelInfo must outlive the job.
    const ModelInfo& model_;
    std::unique_ptr<ModuleProcess> module_;
    std::unique_ptr<OutputPump> pump_;
    PageGeometry page_;
    // The first page printed, not the first of the document; it is set just before kvrasterpdl is
    // started and fixes the job's resolution.
    std::optional<PageGeometry> first_page_;
    BandInfo band_{};
    std::vector<unsigned char> band_bytes_;
    uint32_t next_line_ = 0;   // of the page
    uint32_t band_lines_ = 0;  // lines in band_bytes_
    int32_t band_index_ = 0;
    bool skip_page_ = false;
    bool failed_ = false;
};

// Only the first failure is logged and shown, so a follow-up error cannot hide the cause. The
// result is false so that callers can return it directly.
bool RasterJob::fail(pappl_jreason_t reason, const std::string& message) {
    if (!failed_) {
        failed_ = true;
        papplLogJob(job_, PAPPL_LOGLEVEL_ERROR, "%s", message.c_str());
        papplJobSetMessage(job_, "%s", message.c_str());
        papplJobSetReasons(job_, reason, PAPPL_JREASON_NONE);
    }
    stop_module();
    return false;
}

// Ends a kvrasterpdl that still runs; its output pipe then ends as well.
void RasterJob::stop_module() {
    // A pid of 0 or below would make kill() signal a whole process group. The signal precedes the
    // reset of the pump, whose pipe ends only when the process is gone.
    if (module_ && module_->pid() > 0) kill(module_->pid(), SIGTERM);
    pump_.reset();
    module_.reset();
}

bool RasterJob::start_module(const pappl_pr_options_t& options) {
    JobRequest request = request_from_options(options, asked_attributes(job_));
    // The page is rendered already: the chain prints at its resolution and
    // on its size, whatever the job's defaults say.
    request.resolution_x = static_cast<int>(page_.dpi_x);
    request.resolution_y = static_cast<int>(page_.dpi_y);
    // When the model has no medium of this size, the result is empty and the medium from the job's
    // options stays.
    if (std::string size =
            media_of_size(model_, options.header.PageSize[0], options.header.PageSize[1]);
        !size.empty())
        request.media = size;
    const ChainOptions chain = chain_options(request, model_);
    Fd out_read, out_write;
    if (!make_pipe(&out_read, &out_write))
        return fail(
            PAPPL_JREASON_ABORTED_BY_SYSTEM,
            std::string("Cannot make a pipe for the printer data: ") + std::strerror(errno));
    const std::vector<std::string> env = chain_environment(
        model_.ppd_path, papplPrinterGetName(papplJobGetPrinter(job_)), "image/pwg-raster");
    auto module = std::make_unique<ModuleProcess>();
    const std::string& program = app_paths().rasterpdl;
    const bool started =
        module->start(program, chain.options, argument_text(papplJobGetUsername(job_)),
                      argument_text(papplJobGetName(job_)), out_write.get(), &env);
    // Saved at once, because closing the pipe end below may change errno.
    const int error = errno;
    // The child has its own copy of the write end. Left open here, this one would keep the pump
    // from ever seeing the end of the output.
    out_write.reset();
    if (!started)
        return fail(PAPPL_JREASON_ABORTED_BY_SYSTEM,
                    "Cannot start " + program + ": " + std::strerror(error) +
                        "; check that kvrasterpdl is installed there");
    papplLogJob(job_, PAPPL_LOGLEVEL_DEBUG, "Started kvrasterpdl (pid %d) for %u x %u dpi raster.",
                static_cast<int>(module->pid()), page_.dpi_x, page_.dpi_y);
    // The pump's callback takes the pid by value, so it does not depend on module_, which may be
    // reset.
    const pid_t pid = module->pid();
    module_ = std::move(module);
    pump_ = std::make_unique<OutputPump>(std::move(out_read), device_.get(), job_,
                                         [pid] { kill(pid, SIGTERM); });
    // The copies are left to kvrasterpdl: the count goes with this command, and each page is sent
    // once.
    if (!send_command(*module_, kCmdStartJob, std::to_string(chain.copies)))
        return fail(PAPPL_JREASON_ABORTED_BY_SYSTEM, "kvrasterpdl stopped before the job started");
    return true;
}

// The header and resolution checks come before the page range, so a bad page fails the job even if
// it would have been skipped.
bool RasterJob::start_page(const pappl_pr_options_t& options, unsigned page) {
    if (failed_) return false;
    std::string why;
    std::optional<PageGeometry> geometry = check_page_header(options.header, &why);
    if (!geometry)
        return fail(PAPPL_JREASON_DOCUMENT_FORMAT_ERROR,
                    "Page " + std::to_string(page) + ": " + why);
    page_ = *geometry;
    if (std::string problem = resolution_problem(model_, page_, page); !problem.empty())
        return fail(PAPPL_JREASON_DOCUMENT_UNPRINTABLE_ERROR, problem);
    // kvrasterpdl was started with the first page's resolution. The page size may change, as the
    // band header is made anew for each page.
    if (first_page_ && (first_page_->dpi_x != page_.dpi_x || first_page_->dpi_y != page_.dpi_y))
        return fail(PAPPL_JREASON_DOCUMENT_UNPRINTABLE_ERROR,
                    "Page " + std::to_string(page) + " changes the resolution of the job");
    skip_page_ = false;
    // first_page and last_page count only if the job names page-ranges: with 2 and 3, pages 1 and
    // 4 are skipped.
    if (papplJobGetAttribute(job_, "page-ranges") != nullptr &&
        (page < options.first_page || page > options.last_page)) {
        // PAPPL counted the page when it began; it is not printed.
        skip_page_ = true;
        papplJobSetImpressionsCompleted(job_, -1);
    }
    next_line_ = 0;
    band_lines_ = 0;
    band_index_ = 0;
    if (skip_page_) return true;
    // If all pages are skipped, kvrasterpdl is never started and end_job has nothing to wait for.
    if (!first_page_) {
        first_page_ = page_;
        if (!start_module(options)) return false;
    }
    band_ = page_band_header(page_.width, page_.height, static_cast<int>(page_.dpi_x), kBandHeight);
    // Three bytes a pixel, for a full band or for the whole page if that is shorter. A line of
    // 4960 pixels takes 14880 bytes.
    band_bytes_.resize(size_t{page_.width} * 3 * std::min<uint32_t>(kBandHeight, page_.height));
    return true;
}

bool RasterJob::send_band() {
    // Taken before band_lines_ is cleared for the next band. A page two and a half bands high goes
    // out as bands 0, 1 and 2, the last with half the lines.
    const size_t bytes = size_t{band_lines_} * page_.width * 3;
    band_.nowBandPos = band_index_++;
    band_.bandheight = static_cast<int32_t>(band_lines_);
    band_lines_ = 0;
    if (send_command(*module_, kCmdBand, band_header_text(band_)) &&
        module_->write_data(band_bytes_.data(), bytes))
        return true;
    // A write that breaks off after a cancel is expected and is not reported as a failure.
    if (papplJobIsCanceled(job_)) return false;
    return fail(PAPPL_JREASON_ABORTED_BY_SYSTEM,
                "kvrasterpdl stopped taking bands; the server's log has its exit status");
}

// Has no result: a failure is kept in failed_, and end_page reports it to PAPPL.
void RasterJob::write_line(unsigned y, const unsigned char* line) {
    if (failed_ || skip_page_ || !module_ || papplJobIsCanceled(job_)) return;
    // Lines must come as 0, 1, 2 and so on without gaps or repeats, since their place in the band
    // follows from the count alone.
    if (y != next_line_ || y >= page_.height) {
        fail(PAPPL_JREASON_DOCUMENT_FORMAT_ERROR, "Raster lines out of order");
        return;
    }
    line_to_rgb(page_, line, band_bytes_.data() + size_t{band_lines_} * page_.width * 3);
    ++band_lines_;
    ++next_line_;
    // The second test sends the last, shorter band, so end_page has nothing left to flush.
    if (band_lines_ == kBandHeight || next_line_ == page_.height) send_band();
}

bool RasterJob::end_page() {
    if (failed_) return false;
    // Must come before the line count: write_line drops the lines of skipped and cancelled pages,
    // so their count falls short.
    if (skip_page_ || papplJobIsCanceled(job_)) return true;
    if (next_line_ != page_.height)
        return fail(PAPPL_JREASON_DOCUMENT_FORMAT_ERROR,
                    "The raster page ended after " + std::to_string(next_line_) + " of " +
                        std::to_string(page_.height) + " lines");
    return true;
}

bool RasterJob::end_job() {
    // No process here means that nothing was to be printed, which is a success, or that fail() has
    // already ended it.
    if (!module_) return !failed_;
    if (papplJobIsCanceled(job_)) {
        stop_module();
        return true;
    }
    if (!failed_ && !send_command(*module_, kCmdEndJob))
        fail(PAPPL_JREASON_ABORTED_BY_SYSTEM, "kvrasterpdl stopped before the end of the job");
    // kvrasterpdl exits after the end of the job: its output then ends.
    const bool delivered = pump_->finish();
    // Collected after the output has been read to its end, as a process blocked on a full pipe
    // could not exit.
    const int status = module_->finish();
    pump_.reset();
    module_.reset();
    if (failed_) return false;
    if (papplJobIsCanceled(job_)) return true;
    // Tested before `delivered`, so a kvrasterpdl that failed is named as the cause even if the
    // device refused data too.
    if (status != 0)
        return fail(PAPPL_JREASON_ABORTED_BY_SYSTEM,
                    "kvrasterpdl ended with status " + std::to_string(status) +
                        "; the printer data is incomplete (see the server's log)");
    if (!delivered)
        return fail(PAPPL_JREASON_ABORTED_BY_SYSTEM,
                    "The printer's device did not take all of the printer data");
    return true;
}

// Null if raster_start_job attached nothing, so callers must test it.
RasterJob* raster_job(pappl_job_t* job) {
    return static_cast<RasterJob*>(papplJobGetData(job));
}

}  // namespace

// Both axes must match one entry exactly: a 600x600 page does not print on a model that lists only
// 1200x600.
std::string resolution_problem(const ModelInfo& model, const PageGeometry& geometry,
                               unsigned page) {
    const bool printable = std::any_of(
        model.resolutions.begin(), model.resolutions.end(), [&](const ResolutionInfo& r) {
            return r.x == static_cast<int>(geometry.dpi_x) &&
                   r.y == static_cast<int>(geometry.dpi_y);
        });
    if (printable) return "";
    return "Page " + std::to_string(page) + " is raster at " + std::to_string(geometry.dpi_x) +
           "x" + std::to_string(geometry.dpi_y) +
           " dpi, which this printer does not print; send one of the resolutions of "
           "pwg-raster-document-resolution-supported";
}

// `data` is a local copy, but the reference leads to the ModelInfo its extension points to. That
// pointer must be set, as it is not tested here.
const ModelInfo& job_model(pappl_job_t* job) {
    pappl_pr_driver_data_t data;
    papplPrinterGetDriverData(papplJobGetPrinter(job), &data);
    return *static_cast<const ModelInfo*>(data.extension);
}

bool raster_start_job(pappl_job_t* job, pappl_pr_options_t*, pappl_device_t* device) {
    if (job_canceled_before_print(job)) return true;  // the pages find no RasterJob
    JobDevice out(job, device);
    if (out.get() == nullptr) {
        papplLogJob(job, PAPPL_LOGLEVEL_ERROR, "%s.", out.error().c_str());
        papplJobSetMessage(job, "%s", out.error().c_str());
        papplJobSetReasons(job, PAPPL_JREASON_ABORTED_BY_SYSTEM, PAPPL_JREASON_NONE);
        return false;
    }
    // The job owns it until raster_end_job takes it back.
    papplJobSetData(job,
                    std::make_unique<RasterJob>(job, std::move(out), job_model(job)).release());
    return true;
}

bool raster_start_page(pappl_job_t* job, pappl_pr_options_t* options, pappl_device_t*,
                       unsigned page) {
    RasterJob* r = raster_job(job);
    return r != nullptr && options != nullptr && r->start_page(*options, page);
}

bool raster_write_line(pappl_job_t* job, pappl_pr_options_t*, pappl_device_t*, unsigned y,
                       const unsigned char* line) {
    // The answer is true even after a bad line; the failure comes out at raster_end_page.
    if (RasterJob* r = raster_job(job); r != nullptr && line != nullptr) r->write_line(y, line);
    return true;
}

bool raster_end_page(pappl_job_t* job, pappl_pr_options_t*, pappl_device_t*, unsigned) {
    RasterJob* r = raster_job(job);
    return r != nullptr && r->end_page();
}

bool raster_end_job(pappl_job_t* job, pappl_pr_options_t*, pappl_device_t*) {
    // From here the RasterJob is destroyed on return, which also stops a kvrasterpdl that is still
    // there. Clearing the job's data leaves no pointer to it behind.
    std::unique_ptr<RasterJob> r(raster_job(job));
    papplJobSetData(job, nullptr);
    return r != nullptr && r->end_job();
}
