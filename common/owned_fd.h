// SPDX-License-Identifier: Apache-2.0
// A descriptor with one owner: the one way this tree holds a descriptor it
// opened, so that every early return closes what it opened.
//
// Contract: an Fd closes its descriptor when it goes or is given another;
// release() hands the descriptor on and leaves the Fd empty (-1), for a C
// boundary that passes plain ints. Copying is not allowed; moving hands the
// descriptor over. -1 is "none" and is never closed.
#pragma once

#include <fcntl.h>
#include <unistd.h>

class Fd {
  public:
    Fd() = default;
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() { reset(); }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    Fd(Fd&& o) noexcept : fd_(o.release()) {}
    Fd& operator=(Fd&& o) noexcept {
        if (this != &o) {
            reset();
            fd_ = o.release();
        }
        return *this;
    }
    int get() const { return fd_; }
    int release() {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }
    void reset() {
        if (fd_ >= 0) close(fd_);
        fd_ = -1;
    }

  private:
    int fd_ = -1;
};

/// A close-on-exec pipe; false (errno set) when none can be made.
inline bool make_pipe(Fd* read_end, Fd* write_end) {
    int p[2];
    if (pipe2(p, O_CLOEXEC) != 0) return false;
    *read_end = Fd(p[0]);
    *write_end = Fd(p[1]);
    return true;
}
