// SPDX-License-Identifier: Apache-2.0
#include "beneath_open.h"

#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>

#include <cerrno>
#include <string_view>

namespace {

constexpr unsigned long long kNoLinks = RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;

// openat2, or -1 with errno ENOSYS where the kernel has none.
int open2(int dir, const char* path, unsigned long long flags, mode_t mode,
          unsigned long long resolve) {
    open_how how{};
    how.flags = flags | O_CLOEXEC;
    how.mode = (flags & O_CREAT) != 0 ? mode : 0;
    how.resolve = resolve;
    for (;;) {
        const long fd = syscall(SYS_openat2, dir, path, &how, sizeof how);
        if (fd >= 0 || errno != EINTR) return static_cast<int>(fd);
    }
}

// The walk for kernels without openat2: one component at a time, none of
// them a link, none of them "." or "..".
Fd walk(int from, std::string_view path) {
    Fd current(fcntl(from, F_DUPFD_CLOEXEC, 0));
    size_t start = 0;
    while (current.get() >= 0 && start < path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string_view::npos) end = path.size();
        const std::string part(path.substr(start, end - start));
        start = end + 1;
        if (part.empty()) continue;
        if (part == "." || part == "..") {
            errno = EXDEV;
            return Fd();
        }
        current = Fd(openat(current.get(), part.c_str(),
                            O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    }
    return current;
}

bool is_name(const std::string& name) {
    return !name.empty() && name != "." && name != ".." &&
           name.find('/') == std::string::npos && name.find('\0') == std::string::npos;
}

}  // namespace

Fd open_folder_nofollow(const std::string& absolute) {
    if (absolute.empty() || absolute.front() != '/') {
        errno = EINVAL;
        return Fd();
    }
    const int fd = open2(AT_FDCWD, absolute.c_str(), O_PATH | O_DIRECTORY, 0, kNoLinks);
    if (fd >= 0 || errno != ENOSYS) return Fd(fd);
    Fd root(open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
    return root.get() < 0 ? Fd() : walk(root.get(), absolute);
}

Fd open_folder_beneath(int folder, const std::string& relative) {
    const char* path = relative.empty() ? "." : relative.c_str();
    const int fd = open2(folder, path, O_PATH | O_DIRECTORY, 0, RESOLVE_BENEATH | kNoLinks);
    if (fd >= 0 || errno != ENOSYS) return Fd(fd);
    return walk(folder, relative);
}

Fd create_file_beneath(int folder, const std::string& name, mode_t mode) {
    if (!is_name(name)) {
        errno = EINVAL;
        return Fd();
    }
    // O_NONBLOCK: should anything but a new regular file ever be opened, the
    // open does not wait for a reader (a FIFO) or a device.
    constexpr int kFlags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK;
    int fd = open2(folder, name.c_str(), kFlags, mode, RESOLVE_BENEATH | kNoLinks);
    if (fd < 0 && errno == ENOSYS) fd = openat(folder, name.c_str(), kFlags | O_CLOEXEC, mode);
    Fd file(fd);
    struct stat info {};
    if (file.get() >= 0 && (fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode))) {
        errno = EINVAL;
        return Fd();
    }
    // Writes to a regular file never wait anyway; the device writes block.
    if (file.get() >= 0) fcntl(file.get(), F_SETFL, fcntl(file.get(), F_GETFL) & ~O_NONBLOCK);
    return file;
}
