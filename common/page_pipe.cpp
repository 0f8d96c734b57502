// SPDX-License-Identifier: Apache-2.0
#include "page_pipe.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>

#include "owned_fd.h"

namespace {

PipeQuotaLog g_quota_log = nullptr;
std::atomic<bool> g_quota_logged{false};

// Up to `size` bytes of a small file (a kernel setting in /proc), read
// at once: its byte count, or -1.
ssize_t read_setting(const char* path, char* text, size_t size) {
    const Fd fd(open(path, O_RDONLY | O_CLOEXEC));
    return fd.get() < 0 ? -1 : read(fd.get(), text, size);
}

// The user's soft pipe-buffer quota in pages, 0 when unreadable.
long pipe_user_pages_soft() {
    char text[32] = {};
    const ssize_t n = read_setting("/proc/sys/fs/pipe-user-pages-soft", text, sizeof text - 1);
    if (n <= 0) return 0;
    char* end = nullptr;
    const long pages = std::strtol(text, &end, 10);
    return end != text && pages > 0 ? pages : 0;
}

// The kernel refused to enlarge pipe `fd` for this user's quota: said once.
void report_quota(int fd) {
    if (g_quota_log == nullptr || g_quota_logged.exchange(true)) return;
    const int size = fcntl(fd, F_GETPIPE_SZ);
    g_quota_log(pipe_quota_message(pipe_user_pages_soft(), size).c_str());
}

// Read once per process: the limit does not change while a job runs, and
// every pipe of the job asks for it.
int system_pipe_max_size() {
    static const int cached = [] {
        char text[32];
        const ssize_t n = read_setting("/proc/sys/fs/pipe-max-size", text, sizeof text);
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
    bool quota = false;
    for (int want = std::min(bytes, max_bytes); want > current; want /= 2) {
        const int got = fcntl(fd, F_SETPIPE_SZ, want);
        if (got >= 0) return got;
        // Below pipe-max-size, EPERM is the user's pipe-buffer quota.
        quota = quota || errno == EPERM;
        if (errno != EPERM && errno != EBUSY && errno != ENOMEM) break;
    }
    if (quota) report_quota(fd);
    return current;
}

void set_pipe_quota_log(PipeQuotaLog log) {
    g_quota_log = log;
}

std::string pipe_quota_message(long soft_pages, int pipe_bytes) {
    const std::string limit =
        soft_pages > 0 ? " (" + std::to_string(soft_pages) + " pages)" : std::string();
    const std::string size =
        pipe_bytes > 0 ? std::to_string(pipe_bytes) + " bytes" : std::string("a single page");
    return "the pipe buffers of this user are over the kernel's limit fs.pipe-user-pages-soft" +
           limit + ": pipes stay at " + size +
           " and page data moves many times slower; raise the limit (sysctl "
           "fs.pipe-user-pages-soft=0 lifts it, or set a larger number of pages; keep it in "
           "/etc/sysctl.d)";
}
