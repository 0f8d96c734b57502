// SPDX-License-Identifier: Apache-2.0
// kvpdfdrv, the CUPS filter: streams a job's document to the rendering
// module together with the job option string, or copies it to standard
// output when no module is installed. Exit status 0, 1 (no signal handler)
// or 255 (any other failure).
#include <cstdio>

#include "filter_args.h"
#include "kvproc_log.h"
#include "page_pipe.h"
#include "pump_job.h"
#include "pump_stop.h"

namespace {

constexpr int kExitNoHandler = 1;
constexpr int kExitFailure = 255;

void log_pipe_quota(const char* message) {
    std::fprintf(stderr, "WARNING: kvpdfdrv: %s\n", message);
}

}  // namespace

int main(int argc, char* argv[]) {
    if (install_stop_handler() != 0) {
        std::fputs("ERROR: kvpdfdrv could not register signal hander.\n", stderr);
        return kExitNoHandler;
    }
    const std::optional<FilterArgs> args = parse_filter_args(argc, argv);
    if (!args) return kExitFailure;
    set_pipe_quota_log(log_pipe_quota);
    if (run_filter_job(*args, g_stop_requested) == 0) return 0;
    // The reason of a failure, when the filter knows one, is its last ERROR
    // line too, after the generic lines that come with it.
    kvproc_log_repeat_reason();
    return kExitFailure;
}
