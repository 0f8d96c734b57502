// SPDX-License-Identifier: Apache-2.0
// Per-line pixel kernels of the colour engines. Callers check sizes; each
// kernel reads and writes exactly the pixels it is given.
//
// The RGB kernels come in sets: the plain loops, and where the processor has
// them SSSE3 and AVX2 versions that de-interleave 16 or 32 pixels at a time
// with byte shuffles (the vectoriser leaves three-byte pixels scalar). Every
// set gives the same bytes for the same input; the fastest set the processor
// runs is picked once, at the first call.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace zu {

/// Grey luminance of `n` RGB pixels: (77 R + 150 G + 29 B + 128) / 256.
void rgb_to_gray(const uint8_t* rgb, uint8_t* gray, size_t n);

/// CMYK with full grey component replacement of `n` RGB pixels, written as
/// four planes `plane_stride` bytes apart in the order K, Y, M, C.
void rgb_to_kymc(const uint8_t* rgb, uint8_t* planes, size_t n, size_t plane_stride);

/// K = 255 - grey for `n` pixels.
void gray_to_k(const uint8_t* gray, uint8_t* k, size_t n);

/// One set of the RGB kernels above.
struct RgbKernelSet {
    const char* name;
    void (*rgb_to_gray)(const uint8_t* rgb, uint8_t* gray, size_t n);
    void (*rgb_to_kymc)(const uint8_t* rgb, uint8_t* planes, size_t n, size_t plane_stride);
};

/// The sets this processor runs, the plain one first and the fastest last.
std::span<const RgbKernelSet> rgb_kernel_sets();

}  // namespace zu
