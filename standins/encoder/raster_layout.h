// SPDX-License-Identifier: Apache-2.0
// How one encoder page turns into CUPS raster: the colour space, depth and
// order the raster format code stands for, how the lines handed to
// zuoefRasterData are laid out, and the page header built from the page
// record and the job's parameters. Pure functions, no I/O.
#pragma once

#include <cups/raster.h>

#include <cstdint>
#include <optional>

#include "job_params.h"
#include "page_size_caps.h"
#include "zuoef.h"

namespace zu {

struct RasterLayout {
    cups_cspace_t color_space;
    cups_order_t order;
    unsigned bits_per_color;
    unsigned colors;       // colour components per pixel
    unsigned data_planes;  // plane lines per input line: 4 for banded CMYK, else 1
    uint32_t plane_bytes;  // bytes of one plane (band) line in the raster
    uint32_t line_bytes;   // bytes of one raster line: plane_bytes x data_planes
    uint8_t blank;         // byte of a line without ink
};

/// The layout of a page of `width` pixels in raster format `format`.
/// `input_line_bytes` (bytes per plane line as zuoefRasterData gets it; 0 when
/// unknown) and the job's parameters only matter for codes without a fixed
/// meaning, which are written at the depth the line length suggests: as four
/// CMYK planes when the job is in colour with an ink colour space, else as one
/// K plane.
RasterLayout layout_for(uint32_t format, uint32_t width, int64_t input_line_bytes,
                        const JobParams& params);

/// Horizontal and vertical resolution from `Resolution` ("600dpi",
/// "600x1200dpi"); 600 x 600 when absent or unreadable.
std::pair<unsigned, unsigned> resolution_of(const JobParams& params);

/// The page header, carrying the job's request (copies, sides, media) from
/// `params`; nullopt when the page is empty or larger than the caps.
std::optional<cups_page_header2_t> page_header(const PageInfo& page, const RasterLayout& layout,
                                               const JobParams& params);

}  // namespace zu
