// SPDX-License-Identifier: Apache-2.0
#include "lent_band_buffers.h"

unsigned char* LentBandBuffers::next(size_t bytes) {
    const int i = 1 - current_;
    if (ever_lent_[i] && pushed_total_ - lent_when_done_[i] < pipe_bytes_) return nullptr;
    // Growing may move the buffer: the pipe keeps its own references to the
    // old pages, so they stay valid for the reader.
    if (buffers_[i].size() < bytes) buffers_[i].resize(bytes);
    current_ = i;
    return buffers_[i].data();
}

void LentBandBuffers::lent(size_t bytes) {
    pushed_total_ += bytes;
    lent_when_done_[current_] = pushed_total_;
    ever_lent_[current_] = true;
}
