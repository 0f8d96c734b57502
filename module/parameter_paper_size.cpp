// SPDX-License-Identifier: Apache-2.0
#include "parameter_paper_size.h"

#include <cmath>
#include <limits>

namespace {

// Converts an integral double to int64, saturating outside its range (and
// giving 0 for NaN) where a plain cast would be undefined.
int64_t saturate(double value) {
    constexpr double kLimit = 9223372036854775808.0;  // 2^63
    if (std::isnan(value)) return 0;
    if (value >= kLimit) return std::numeric_limits<int64_t>::max();
    if (value < -kLimit) return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(value);
}

}  // namespace

int64_t dots_to_tenth_mm(int64_t resolution, int64_t tenth_dots) {
    if (!(static_cast<double>(resolution) > 0.0)) return 0;
    double d =
        static_cast<double>(tenth_dots) * 100.0 / static_cast<double>(resolution) * 25.4 / 100.0;
    double t = std::trunc(d);
    return saturate(d - t >= 0.5 ? t + 1.0 : t);
}

int64_t points_to_dots(long resolution, float points) {
    float product = static_cast<float>(resolution) * points;
    return saturate(std::trunc(static_cast<double>(product) / 72.0));
}
