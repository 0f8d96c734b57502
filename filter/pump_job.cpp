// SPDX-License-Identifier: Apache-2.0
// Each resource is owned by a scope guard declared in acquisition order, so
// they are released in reverse: client, option string, option array, input.
#include "pump_job.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "job_option_string.h"
#include "kvpk_client.h"
#include "kvproc_log.h"
#include "owned_fd.h"
#include "ppd_adapter.h"
#include "pump.h"

namespace {

constexpr int kFormatCode = 3;
constexpr int kOutputFd = 1;

// kvpkDestroy's result is of no use at this point: the job is over.
struct ClientReleaser {
    void operator()(kvpkClient* client) const { (void)kvpkDestroy(client); }
};
using ClientOwner = std::unique_ptr<kvpkClient, ClientReleaser>;

int fail(const char* message) {
    std::fputs(message, stderr);
    return -1;
}

// Option string handed over, output started, document pumped, output ended.
// The DEBUG lines give counts and results only, never the option string.
int drive_client(kvpkClient* client, const std::string& job_options, int in_fd,
                 const volatile std::sig_atomic_t& stop) {
    const int set = kvpkSetJobAttr(client, job_options.c_str());
    kvproc_log_debug("job options (%zu bytes) handed over: result %d", job_options.size(), set);
    if (set < 0) return fail("ERROR: kvpkSetJobAttr\n");
    const int started = kvpkStartOutput(client);
    kvproc_log_debug("start of output: result %d", started);
    if (started < 0) return fail("ERROR: kvpkStartOutput\n");
    uint64_t pumped = 0;
    int status = pump_document(in_fd, client, stop, &pumped);
    kvproc_log_debug("%llu bytes of the document read", static_cast<unsigned long long>(pumped));
    // A stop seen anywhere up to here leaves output unended; the client's
    // own log line reports a failure to end it.
    if (stop) {
        kvproc_log_debug("stopped by SIGTERM: output is not ended");
        return status;
    }
    const int ended = kvpkEndOutput(client);
    kvproc_log_debug("end of output: result %d", ended);
    if (ended < 0) status = -1;
    return status;
}

}  // namespace

int run_filter_job(const FilterArgs& args, const volatile std::sig_atomic_t& stop) {
    Fd document;  // without one the filter reads standard input, which it never closes
    if (args.document != nullptr) {
        // Close-on-exec: the document is no business of the programs the filter starts.
        document = Fd(open(args.document, O_RDONLY | O_CLOEXEC));
        if (document.get() < 0) return -1;
    }
    const CupsOptions options(args.options);
    if (options.count() < 0) return fail("ERROR: illegal option.\n");
    const std::optional<std::string> job_options = build_job_option_string(
        options.data(), options.count(), args.user, args.title, args.copies);
    if (!job_options) return fail("ERROR: can't make parameter.\n");
    if (stop) return -1;
    const ClientOwner client(kvpkNew(kFormatCode, kOutputFd));
    if (!client) return fail("ERROR: kvpkNew\n");
    const int input = args.document != nullptr ? document.get() : STDIN_FILENO;
    return drive_client(client.get(), *job_options, input, stop);
}
