// SPDX-License-Identifier: Apache-2.0
// Accumulating ink coverage.
#include "ink_coverage.h"

#include <cstdio>

namespace kvpreview {

// Each line's values are summed per channel and folded into running ink totals, which percent()
// divides by full ink over the pixels counted so far and summary() prints per colorant.
InkCoverage::InkCoverage(ColorModel model) : model_(model), colors_(colors_of(model)) {}

bool InkCoverage::add_line(uint32_t width, std::span<const uint8_t> values) {
    if (values.size() < size_t{width} * colors_) return false;
    const bool light = model_ == ColorModel::kLight || model_ == ColorModel::kRgb;
    std::array<uint64_t, 4> sum{};
    const uint8_t* v = values.data();
    for (uint32_t x = 0; x < width; ++x, v += colors_)
        for (unsigned c = 0; c < colors_; ++c) sum[c] += v[c];
    // Light becomes ink a whole line at a time: two grey pixels of 255 and 155 add 510 - 410 =
    // 100.
    for (unsigned c = 0; c < colors_; ++c)
        ink_[c] += light ? uint64_t{width} * 255 - sum[c] : sum[c];
    pixels_ += width;
    return true;
}

double InkCoverage::percent(unsigned i) const {
    // Without the pixel check an empty page would divide zero by zero.
    if (i >= colors_ || pixels_ == 0) return 0.0;
    return 100.0 * static_cast<double>(ink_[i]) / (255.0 * static_cast<double>(pixels_));
}

std::string InkCoverage::summary() const {
    const char* names = colorant_names(model_);
    std::string out;
    for (unsigned c = 0; c < colors_; ++c) {
        char item[32];
        std::snprintf(item, sizeof item, "%s%c=%.2f%%", c ? " " : "", names[c], percent(c));
        out += item;
    }
    return out;
}

}  // namespace kvpreview
