// SPDX-License-Identifier: Apache-2.0
// Band buffers lent to a pipe. vmsplice hands a pipe references to the
// caller's pages instead of a copy of their bytes, so a buffer may be written
// again only once the pipe can no longer hold any of its pages. A pipe of
// `pipe_bytes` holds at most pipe_bytes / 4096 pages, and lending a byte
// range of n bytes takes at least n / 4096 of them: once `pipe_bytes` more
// have gone into the pipe after a buffer, lent or copied (a copy of n bytes
// takes at least n / 4096 pages as well), the reader has taken all of that
// buffer. Two buffers take turns; when the one whose turn it is cannot be
// reused yet (bands smaller than the pipe), next() says so and the caller
// copies the band into the pipe instead (write), which keeps no reference.
// The buffers must outlive every pipe they were lent to, or that pipe's
// reader: the owner drops them only after kvrasterpdl has been waited for.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class LentBandBuffers {
  public:
    /// For a pipe that holds `pipe_bytes` (F_GETPIPE_SZ).
    explicit LentBandBuffers(size_t pipe_bytes) : pipe_bytes_(pipe_bytes) {}

    /// A buffer of `bytes` bytes that no pipe references any more, or null
    /// when the next buffer may still be in the pipe.
    unsigned char* next(size_t bytes);
    /// The buffer last given by next() has been lent whole, `bytes` bytes.
    void lent(size_t bytes);
    /// `bytes` bytes were copied into the pipe (write).
    void copied(size_t bytes) { pushed_total_ += bytes; }

  private:
    size_t pipe_bytes_;
    std::vector<unsigned char> buffers_[2];
    uint64_t pushed_total_ = 0;            // bytes lent or copied into the pipe so far
    uint64_t lent_when_done_[2] = {0, 0};  // pushed_total_ after each buffer's last loan
    bool ever_lent_[2] = {false, false};
    int current_ = 1;  // the buffer given last
};
