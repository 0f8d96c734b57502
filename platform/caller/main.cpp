// SPDX-License-Identifier: Apache-2.0
// kvcaller: starts kvrasterpdl with its command and data pipes and sends it
// a job or hand-made packets; exits with kvrasterpdl's exit status.
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "band_sender.h"
#include "caller_options.h"
#include "module_process.h"
#include "page_image.h"

namespace {

// Runs one exchange with kvrasterpdl and passes its exit status on. Arguments are parsed and pages
// loaded before the process starts, so bad input never launches it. Then either raw bytes or a
// framed job goes down the two pipes, and finish() closes them and collects the status. Failures
// on the caller's own side end in kCallerError.
constexpr int kCallerError = 2;

std::optional<std::vector<PageImage>> load_pages(const CallerConfig& cfg) {
    std::vector<PageImage> pages;
    for (const PageSource& src : cfg.pages) {
        std::string error;
        std::optional<PageImage> page =
            src.kind == PageSource::kPpm
                ? read_ppm(src.path, &error)
                : make_test_pattern(src.width, src.height, src.kind == PageSource::kGreyPattern);
        // Only read_ppm is given the error string, so a refused test pattern leaves it empty and
        // gets the fixed text.
        if (!page) {
            std::fprintf(stderr, "kvcaller: %s\n",
                         error.empty() ? "page too large" : error.c_str());
            return std::nullopt;
        }
        pages.push_back(std::move(*page));
    }
    return pages;
}

// Sends the job; stops quietly at the first write the module no longer reads.
int send_job(ModuleProcess& module, const CallerConfig& cfg, const std::vector<PageImage>& pages) {
    // Counts pages sent in full: 2 pages repeated 3 times return 6, and a page that breaks off
    // midway is not counted.
    int sent = 0;
    if (!send_command(module, kCmdStartJob, cfg.copies)) return sent;
    for (int r = 0; r < cfg.repeat; ++r) {
        for (const PageImage& page : pages) {
            if (!send_page(module, page, cfg.band_height, cfg.resolution)) return sent;
            ++sent;
        }
    }
    // Cancelling does not replace the end of job: with both flags set, the end command follows the
    // cancel.
    if (cfg.cancel && !send_command(module, kCmdCancel)) return sent;
    if (cfg.send_end) send_command(module, kCmdEndJob);
    return sent;
}

}  // namespace

int main(int argc, char** argv) {
    std::string error;
    std::optional<CallerConfig> cfg = parse_caller_args(argc, argv, &error);
    if (!cfg) {
        std::fprintf(stderr, "kvcaller: %s\n%s", error.c_str(), caller_usage());
        return kCallerError;
    }
    std::optional<std::vector<PageImage>> pages = load_pages(*cfg);
    if (!pages) return kCallerError;

    // Taken before the start and read after finish(), so the time covers the child's start-up and
    // its work after the last write.
    auto started = std::chrono::steady_clock::now();
    ModuleProcess module;
    if (!module.start(cfg->program, cfg->options, cfg->user, cfg->title)) {
        std::fprintf(stderr, "kvcaller: cannot start %s: %s\n", cfg->program.c_str(),
                     std::strerror(errno));
        return kCallerError;
    }
    int sent = 0;
    // Raw data goes out only together with raw command bytes; without those a normal job is sent.
    // In raw mode the page count stays 0.
    if (cfg->raw_command) {
        module.write_both(*cfg->raw_command, cfg->raw_data.value_or(""));
    } else {
        sent = send_job(module, *cfg, *pages);
    }
    int status = module.finish();
    double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    if (cfg->verbose) {
        std::fprintf(stderr,
                     "kvcaller: %d page(s) sent in %.3f s; kvrasterpdl exited with status %d\n",
                     sent, seconds, status);
    }
    // A negative status means none could be collected. Death by a signal arrives as 128 plus its
    // number and is passed on unchanged.
    return status < 0 ? kCallerError : status;
}
