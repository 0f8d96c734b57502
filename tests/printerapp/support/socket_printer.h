// SPDX-License-Identifier: Apache-2.0
// A raw-port (socket://) printer on the loopback interface for the server
// tests: it takes connections one after another, reads each to its end and
// counts the bytes and the connections it finished. Port 0 picks a free port.
#pragma once

#include <atomic>
#include <cstddef>
#include <thread>

namespace printerapp_test {

class SocketPrinter {
  public:
    explicit SocketPrinter(int port = 0);
    ~SocketPrinter();
    SocketPrinter(const SocketPrinter&) = delete;
    SocketPrinter& operator=(const SocketPrinter&) = delete;

    /// False when the port could not be bound.
    bool listening() const { return port_ > 0; }
    int port() const { return port_; }
    size_t bytes() const { return bytes_; }
    /// Connections read to their end.
    int finished() const { return finished_; }

  private:
    int fd_ = -1;
    int port_ = -1;
    std::atomic<size_t> bytes_{0};
    std::atomic<int> finished_{0};
    std::thread thread_;
};

}  // namespace printerapp_test
