// SPDX-License-Identifier: Apache-2.0
// Ink coverage of a page, accumulated line by line from unpacked values: the
// share of full ink per colorant over the whole page, in percent. Ink models
// (K, CMY, CMYK) count their values; light models count the ink they imply
// (255 - value), so a grey page reports K and an RGB page reports C, M, Y.
// Sums are 64-bit: a page within the size caps cannot overflow them.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>

#include "page_format.h"

namespace kvpreview {

class InkCoverage {
  public:
    explicit InkCoverage(ColorModel model);

    /// Adds `width` pixels of unpacked values; false, counting nothing, when
    /// `values` holds fewer than `width` pixels.
    bool add_line(uint32_t width, std::span<const uint8_t> values);

    /// Colorants counted, as in colorant_names().
    unsigned colorants() const { return colors_; }
    /// Coverage of colorant `i` in percent; 0 before any pixel.
    double percent(unsigned i) const;
    /// "C=1.25% M=0.00% Y=0.00% K=12.50%" (two decimals).
    std::string summary() const;

  private:
    ColorModel model_;
    unsigned colors_;
    std::array<uint64_t, 4> ink_{};
    uint64_t pixels_ = 0;
};

}  // namespace kvpreview
