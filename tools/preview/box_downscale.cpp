// SPDX-License-Identifier: Apache-2.0
// Streaming box downscale.
#include "box_downscale.h"

#include <algorithm>

namespace kvpreview {

// Each input line is added into per-column sums, and the line that fills a block or ends the page
// makes emit_row() average them into row_ and clear them for the next block. The output size
// rounds up in 64 bits, so width 10 at factor 4 gives 3 columns.
BoxDownscaler::BoxDownscaler(uint32_t width, uint32_t height, unsigned factor)
    : width_(std::max<uint32_t>(width, 1)),
      height_(std::max<uint32_t>(height, 1)),
      factor_(std::clamp(factor, 1u, kMaxScale)),
      out_width_(static_cast<uint32_t>((uint64_t{width_} + factor_ - 1) / factor_)),
      out_height_(static_cast<uint32_t>((uint64_t{height_} + factor_ - 1) / factor_)),
      sums_(size_t{out_width_} * 3, 0),
      row_(size_t{out_width_} * 3, 0) {}

bool BoxDownscaler::add_line(std::span<const uint8_t> rgb) {
    if (rgb.size() < size_t{width_} * 3 || lines_seen_ >= height_) return false;
    if (factor_ == 1) {
        std::copy_n(rgb.begin(), row_.size(), row_.begin());
        ++lines_seen_;
        return true;
    }
    const uint8_t* p = rgb.data();
    for (uint32_t x = 0; x < width_; ++x, p += 3) {
        uint32_t* s = &sums_[size_t{x / factor_} * 3];
        s[0] += p[0], s[1] += p[1], s[2] += p[2];
    }
    ++lines_seen_;
    ++lines_in_block_;
    if (lines_in_block_ < factor_ && lines_seen_ < height_) return false;
    emit_row();
    return true;
}

void BoxDownscaler::emit_row() {
    for (uint32_t ox = 0; ox < out_width_; ++ox) {
        const uint32_t cols = std::min<uint32_t>(factor_, width_ - ox * factor_);
        const uint32_t count = cols * lines_in_block_;
        for (size_t c = 0; c < 3; ++c) {
            uint32_t& s = sums_[size_t{ox} * 3 + c];
            // Half the count rounds to nearest: sum 10 over 4 gives (10 + 2) / 4 = 3.
            row_[size_t{ox} * 3 + c] = static_cast<uint8_t>((s + count / 2) / count);
            s = 0;
        }
    }
    lines_in_block_ = 0;
}

}  // namespace kvpreview
