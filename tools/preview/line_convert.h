// SPDX-License-Identifier: Apache-2.0
// One raster line of a checked page layout turned into values a person can
// look at: first unpacked into 8-bit values per colour (1-, 2- and 4-bit values
// scaled to 0..255, chunked or banded order both become pixel-interleaved),
// then into 8-bit RGB with a simple subtractive model for ink
// (R = 255 (1 - c)(1 - k) and so on; K is ink, so it is inverted). Pure
// functions; a span shorter than the layout needs is refused, never overrun.
#pragma once

#include <cstdint>
#include <span>

#include "page_format.h"

namespace kvpreview {

/// Unpacks `line` (at least `f.line_bytes`) into `values` (at least
/// `f.width * f.colors`, pixel-interleaved in the colour space's own order).
/// False, with nothing written, when either span is too short.
bool unpack_line(const PageFormat& f, std::span<const uint8_t> line, std::span<uint8_t> values);

/// Turns `width` pixels of unpacked values of `model` into `rgb` (at least
/// `width * 3`). False, with nothing written, when a span is too short.
bool values_to_rgb(ColorModel model, uint32_t width, std::span<const uint8_t> values,
                   std::span<uint8_t> rgb);

}  // namespace kvpreview
