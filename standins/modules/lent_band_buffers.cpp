// SPDX-License-Identifier: Apache-2.0
#include "lent_band_buffers.h"

unsigned char* LentBandBuffers::next(size_t bytes) {
    const int i = 1 - current_;
    if (ever_lent_[i] && pushed_total_ - lent_when_done_[i] < pipe_bytes_) return nullptr;
    // Growing frees the old storage to the heap, which may hand its pages out
    // again: safe only because no pipe references them any more (above).
    if (buffers_[i].size() < bytes) buffers_[i].resize(bytes);
    current_ = i;
    return buffers_[i].data();
}

void LentBandBuffers::lent(size_t bytes) {
    pushed_total_ += bytes;
    lent_when_done_[current_] = pushed_total_;
    ever_lent_[current_] = true;
}
