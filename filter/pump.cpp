// SPDX-License-Identifier: Apache-2.0
// One static buffer, reused by every read: nothing is allocated per read.
#include "pump.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace {

unsigned char g_read_buffer[kPumpReadSize];

}  // namespace

int pump_document(int in_fd, kvpkClient* client, const volatile std::sig_atomic_t& stop,
                  uint64_t* bytes_read) {
    for (;;) {
        // Catches a stop only between blocks; a SIGTERM during a blocked read makes it fail with
        // EINTR, so the pump returns -1 instead.
        if (stop) return 0;
        const ssize_t got = read(in_fd, g_read_buffer, sizeof g_read_buffer);
        if (got == 0) return 0;
        if (got < 0) {
            std::fprintf(stderr, "ERROR: kvpdfdrv read error,%d.\n", errno);
            return -1;
        }
        // Counted before the send, so the total includes a block whose send then fails.
        if (bytes_read != nullptr) *bytes_read += static_cast<uint64_t>(got);
        // Here got is 1 to 65536, so it fits an int.
        if (kvpkSendData(client, g_read_buffer, static_cast<int>(got)) < 0) {
            std::fprintf(stderr, "ERROR: kvpdfdrv write error,%d.\n", errno);
            return -1;
        }
    }
}
