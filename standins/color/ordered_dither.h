// SPDX-License-Identifier: Apache-2.0
// Ordered-dither halftoning of one 8-bit component line into 1 or 2 bits per
// pixel, packed from the most significant bit, 0 meaning no ink. The
// threshold pattern is a 16 x 16 Bayer matrix; each plane uses its own shift
// of it so that the inks of one grey do not all land on the same dots.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace zu {

/// Thresholds 0..254 of one matrix row, repeated every 16 pixels.
using ThresholdRow = std::array<uint8_t, 16>;

/// The threshold row for raster line `y` of plane `plane` (0..3).
ThresholdRow threshold_row(int64_t y, int plane);

/// Bytes of a packed line of `width` pixels at `bits` (1 or 2) per pixel.
inline size_t packed_line_bytes(size_t width, unsigned bits) {
    return (width * bits + 7) / 8;
}

/// 1 bit per pixel: ink where the sample exceeds its threshold. Writes
/// packed_line_bytes(width, 1) bytes; bits past `width` are 0.
void dither_1bit(const uint8_t* src, uint8_t* dst, size_t width, const ThresholdRow& row);

/// 2 bits per pixel: level min(3, (3 x sample + threshold) / 255). Writes
/// packed_line_bytes(width, 2) bytes; bits past `width` are 0.
void dither_2bit(const uint8_t* src, uint8_t* dst, size_t width, const ThresholdRow& row);

}  // namespace zu
