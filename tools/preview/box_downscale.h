// SPDX-License-Identifier: Apache-2.0
// Shrinking an RGB page by an integer factor while it streams past: each
// output pixel is the rounded mean of a factor x factor block of input pixels;
// blocks at the right and bottom edges average the pixels they have, so the
// output is ceil(width / factor) x ceil(height / factor). Only one row of
// sums is held, never the page.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace kvpreview {

/// Largest factor accepted; sums of a block of 255s stay far inside 32 bits.
inline constexpr unsigned kMaxScale = 256;

class BoxDownscaler {
  public:
    /// A page of `width` x `height` RGB pixels (both at least 1) shrunk by
    /// `factor` (1..kMaxScale; other values are clamped into that range).
    BoxDownscaler(uint32_t width, uint32_t height, unsigned factor);

    uint32_t out_width() const { return out_width_; }
    uint32_t out_height() const { return out_height_; }

    /// Adds the next input line (at least width * 3 bytes). True when it
    /// completes an output row, which row() then holds until the next call.
    /// False for a short span or a line past the page's height, ignoring it.
    bool add_line(std::span<const uint8_t> rgb);

    /// The last completed output row, out_width() * 3 bytes.
    std::span<const uint8_t> row() const { return row_; }

  private:
    void emit_row();

    uint32_t width_, height_;
    unsigned factor_;
    uint32_t out_width_, out_height_;
    uint32_t lines_seen_ = 0;
    uint32_t lines_in_block_ = 0;
    std::vector<uint32_t> sums_;
    std::vector<uint8_t> row_;
};

}  // namespace kvpreview
