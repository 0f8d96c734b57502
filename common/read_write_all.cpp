// SPDX-License-Identifier: Apache-2.0
#include "read_write_all.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

namespace {

// Whether a call that failed with the current errno is to be made again.
bool again(int fd, short events, const TransferStop& stop) {
    // Reads errno as the failed call left it, so nothing may run between that call and this one.
    if (errno == EINTR) return stop.flag == nullptr || *stop.flag == 0;
    if (errno == EAGAIN && stop.wait != nullptr && *stop.wait) return (*stop.wait)(fd, events);
    return false;
}

}  // namespace

bool write_all(int fd, const void* bytes, std::size_t count, const TransferStop& stop) {
    const auto* p = static_cast<const char*>(bytes);
    while (count > 0) {
        const ssize_t n = write(fd, p, count);
        // errno is consulted only for a negative result; a return of 0 falls through and ends the
        // loop instead of spinning.
        if (n < 0 && again(fd, POLLOUT, stop)) continue;
        if (n <= 0) return false;
        // A short write moves on by what was taken: if 60 of 100 bytes went out, the next call
        // offers the remaining 40.
        p += n;
        count -= static_cast<std::size_t>(n);
    }
    return true;
}

bool write_all(int fd, std::string_view bytes, const TransferStop& stop) {
    return write_all(fd, bytes.data(), bytes.size(), stop);
}

std::size_t read_all(int fd, void* bytes, std::size_t count, const TransferStop& stop) {
    auto* p = static_cast<char*>(bytes);
    std::size_t done = 0;
    while (done < count) {
        const ssize_t n = read(fd, p + done, count - done);
        if (n < 0 && again(fd, POLLIN, stop)) continue;
        // End of file and failure both stop here, and the bytes already read still count.
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    return done;
}
