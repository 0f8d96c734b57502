// SPDX-License-Identifier: Apache-2.0
// Per-line pixel kernels of the colour engines, written for the vectoriser:
// plain loops over 8-bit samples with no data-dependent branches. Callers
// check sizes; each kernel reads and writes exactly the pixels it is given.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zu {

/// Grey luminance of `n` RGB pixels: (77 R + 150 G + 29 B + 128) / 256.
void rgb_to_gray(const uint8_t* rgb, uint8_t* gray, size_t n);

/// CMYK with full grey component replacement of `n` RGB pixels, written as
/// four planes `plane_stride` bytes apart in the order K, Y, M, C.
void rgb_to_kymc(const uint8_t* rgb, uint8_t* planes, size_t n, size_t plane_stride);

/// K = 255 - grey for `n` pixels.
void gray_to_k(const uint8_t* gray, uint8_t* k, size_t n);

}  // namespace zu
