// SPDX-License-Identifier: Apache-2.0
#include "socket_printer.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>

namespace printerapp_test {

// Accepts loopback connections on a background thread and drains them one at a time, adding to
// atomic counters that the test thread may read meanwhile. The thread starts after bind, listen
// and getsockname have all succeeded; otherwise port_ stays -1.
SocketPrinter::SocketPrinter(int port) {
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int on = 1;
    setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(port));
    socklen_t size = sizeof a;
    if (bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(fd_, 16) != 0 ||
        getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &size) != 0)
        return;
    port_ = ntohs(a.sin_port);
    thread_ = std::thread([this] {
        for (;;) {
            const int c = accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (c < 0) return;  // shut down
            char buffer[1 << 16];
            ssize_t n;
            while ((n = read(c, buffer, sizeof buffer)) > 0) bytes_ += static_cast<size_t>(n);
            close(c);
            // Counted after the last byte was added, so a test that sees the new count also sees
            // that connection's bytes.
            ++finished_;
        }
    });
}

SocketPrinter::~SocketPrinter() {
    // Shutting the socket down wakes the blocked accept4 with an error, which ends the thread; the
    // descriptor is closed after the join, while nobody uses it.
    shutdown(fd_, SHUT_RDWR);
    if (thread_.joinable()) thread_.join();
    if (fd_ >= 0) close(fd_);
}

}  // namespace printerapp_test
