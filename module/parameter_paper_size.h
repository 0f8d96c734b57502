// SPDX-License-Identifier: Apache-2.0
// Paper size conversions for the module parameter string: points to dots at a
// resolution, and dots to tenths of a millimetre, with the rounding the
// output encoder expects. Results saturate instead of overflowing.
#pragma once

#include <cstdint>

/// Tenths of a millimetre for `tenth_dots` (tenths of a dot) at `resolution`
/// dots per inch; 0 when the resolution is not above 0. Rounds half up.
int64_t dots_to_tenth_mm(int64_t resolution, int64_t tenth_dots);

/// Dots of `points` (1/72 inch) at `resolution`: the single-precision
/// product divided by 72 and truncated toward zero.
int64_t points_to_dots(long resolution, float points);
