// SPDX-License-Identifier: Apache-2.0
// kvpdfdrv, the CUPS filter: streams a job's document to the rendering
// module together with the job option string, or copies it to standard
// output when no module is installed. Exit status 0, 1 (no signal handler)
// or 255 (any other failure).
#include <cstdio>

#include "filter_args.h"
#include "pump_job.h"
#include "pump_stop.h"

namespace {

constexpr int kExitNoHandler = 1;
constexpr int kExitFailure = 255;

}  // namespace

int main(int argc, char* argv[]) {
    if (install_stop_handler() != 0) {
        std::fputs("ERROR: kvpdfdrv could not register signal hander.\n", stderr);
        return kExitNoHandler;
    }
    const std::optional<FilterArgs> args = parse_filter_args(argc, argv);
    if (!args) return kExitFailure;
    return run_filter_job(*args, g_stop_requested) == 0 ? 0 : kExitFailure;
}
