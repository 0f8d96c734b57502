// SPDX-License-Identifier: Apache-2.0
#include "page_pipe.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>

namespace {

// Read once per process: the limit does not change while a job runs, and
// every pipe of the job asks for it.
int system_pipe_max_size() {
    static const int cached = [] {
        const int fd = open("/proc/sys/fs/pipe-max-size", O_RDONLY | O_CLOEXEC);
        if (fd < 0) return 0;
        char text[32];
        const ssize_t n = read(fd, text, sizeof text);
        close(fd);
        return n > 0 ? parse_pipe_max_size({text, static_cast<size_t>(n)}) : 0;
    }();
    return cached;
}

}  // namespace

int parse_pipe_max_size(std::string_view text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.remove_suffix(1);
    if (text.empty() || text.size() > 10) return 0;
    uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return 0;
        value = value * 10 + static_cast<uint64_t>(c - '0');
    }
    return value < 4096 || value > (uint64_t{1} << 30) ? 0 : static_cast<int>(value);
}

int enlarge_pipe(int fd, int bytes, int max_bytes) {
    const int current = fcntl(fd, F_GETPIPE_SZ);
    if (current < 0) return -1;
    if (max_bytes <= 0) max_bytes = system_pipe_max_size();
    // Without a readable limit the kernel's default limit (1 MiB) is safe.
    if (max_bytes <= 0) max_bytes = kPagePipeBytes;
    for (int want = std::min(bytes, max_bytes); want > current; want /= 2) {
        const int got = fcntl(fd, F_SETPIPE_SZ, want);
        if (got >= 0) return got;
        if (errno != EPERM && errno != EBUSY && errno != ENOMEM) break;
    }
    return current;
}
