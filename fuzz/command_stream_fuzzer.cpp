// SPDX-License-Identifier: Apache-2.0
// The command packet stream of kvrasterpdl, in-process: command headers,
// start-of-job payloads, band headers and band raster go through
// run_command_loop exactly as the caller's two descriptors would bring them.
//
// Input: one byte choosing the job options (direct or assembled pages, fixed
// or inspected colour), a 16-bit little-endian length, that many bytes for the
// command descriptor, then the bytes of the data descriptor. Both descriptors
// end after their bytes, like a caller that closes its pipes.
//
// The loop returns instead of exiting, so what a process would leave to its
// exit (an open encoder, a page being assembled) is released here after each
// input; anything else left behind is a leak that LeakSanitizer reports.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>

#include "band_command.h"
#include "command_loop.h"
#include "fuzz_check.h"
#include "job.h"
#include "page_acc.h"

namespace {

// A4 is turned by the fixture's feed direction; Letter is passed straight on;
// Auto collects every page for its grey inspection.
constexpr const char* kOptions[] = {
    "PageSize=A4 KVColorMode=color",
    "PageSize=Letter KVColorMode=color",
    "PageSize=Letter KVColorMode=Auto",
    "PageSize=A4 KVColorMode=mono",
};

struct Descriptor {
    int fd;
    ~Descriptor() {
        if (fd >= 0) close(fd);
    }
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    setenv("PPD", KV_FUZZ_PPD, 1);
    unsetenv("ZU_TRACE");
    unsetenv("ZU_FAIL");
    unsetenv("DEVICE_URI");
    fuzz_silence_stdout();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3) return 0;
    const char* options = kOptions[data[0] % (sizeof kOptions / sizeof kOptions[0])];
    size_t cmd_size = static_cast<size_t>(data[1]) | static_cast<size_t>(data[2]) << 8;
    data += 3;
    size -= 3;
    if (cmd_size > size) cmd_size = size;
    Descriptor cmd{fuzz_memory_fd(data, cmd_size)};
    Descriptor raster{fuzz_memory_fd(data + cmd_size, size - cmd_size)};
    if (cmd.fd < 0 || raster.fd < 0) return 0;

    const int status =
        run_command_loop(ModuleFds{cmd.fd, raster.fd}, JobTexts{options, "fuzz", "fuzz job"});
    FUZZ_CHECK(status == 0 || status == 1);

    // What the process exit would release.
    end_job();
    page_acc_free(&g_page_acc);
    return 0;
}
