// SPDX-License-Identifier: Apache-2.0
// Copies the lines of one band into their turned place in a page of 3-byte
// pixels, and clears the place of a band that never arrived. The page as sent
// has `height` lines of `width` pixels; the turned page's lines are
// `turned_line_bytes` long (3 x width for modes 0 and 2, 3 x height for 1 and 3).
// Callers guarantee that first_line + lines <= height and that every source
// line holds at least 3 x width bytes.
#pragma once

#include <cstdint>

struct TurnGeometry {
    uint64_t width;              // pixels per line as sent
    uint64_t height;             // lines as sent
    uint64_t src_line_bytes;     // distance between source lines
    uint64_t turned_line_bytes;  // bytes per line of the turned page
    uint32_t rotation;           // 0 none, 1 clockwise, 2 half, 3 anticlockwise
};

/// Places `lines` source lines, which are page lines first_line onwards.
void turn_band(const TurnGeometry& geo, const unsigned char* band, uint64_t first_line,
               uint64_t lines, unsigned char* page);

/// Zeroes the place that page lines first_line .. first_line + lines - 1 take.
void clear_band_place(const TurnGeometry& geo, uint64_t first_line, uint64_t lines,
                      unsigned char* page);
