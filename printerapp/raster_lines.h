// SPDX-License-Identifier: Apache-2.0
// The raster pages PAPPL hands over line by line (PWG or Apple raster as a
// client sent it) and the RGB lines kvrasterpdl takes: which page headers are
// accepted and how one line becomes RGB. A page header comes from the client
// and is checked whole, in 64-bit arithmetic, before anything is sized from
// it.
#pragma once

#include <cups/raster.h>

#include <cstdint>
#include <optional>
#include <string>

#include "page_size_caps.h"

enum class LineFormat {
    kRgb,    // 3 bytes a pixel: sRGB, device RGB or Adobe RGB
    kGray,   // 1 byte a pixel, 255 white: sGray or device grey
    kBlack,  // 1 byte a pixel, 255 black: device black
};

struct PageGeometry {
    uint32_t width = 0, height = 0;  // pixels
    uint32_t dpi_x = 0, dpi_y = 0;
    LineFormat format = LineFormat::kRgb;
    uint32_t bytes_per_line = 0;  // of the input line
};

/// The geometry of the page `header` describes, or nothing with the reason
/// (for the job's message) in `why`: 8 bits a colour, chunked, an RGB or
/// grey colour space, non-zero sizes within kMaxChainPageWidth and
/// kMaxChainPageHeight and a line length that
/// matches the width.
std::optional<PageGeometry> check_page_header(const cups_page_header2_t& header, std::string* why);

/// Writes the `geometry.width` RGB pixels of the input `line` to `rgb`.
void line_to_rgb(const PageGeometry& geometry, const unsigned char* line, unsigned char* rgb);
