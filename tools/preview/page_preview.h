// SPDX-License-Identifier: Apache-2.0
// One raster page turned into a PNG file: the header is checked into a page
// layout first, then every line is read at that checked length, unpacked,
// counted for ink coverage, shown as RGB, shrunk and written. A page that
// fails leaves no PNG behind.
#pragma once

#include <cups/raster.h>

#include <string>

#include "raster_source.h"

namespace kvpreview {

struct PageOutcome {
    bool ok = false;
    /// The report line without the page number, e.g. "2480x3508 CMYK 2-bit
    /// banded format=132 rotation=0 copies=2 duplex=1 tumble=0 media-position=1
    /// size=A4 media-type=Thick DIR/page-001.png C=1.20% M=0.00% Y=0.00%
    /// K=4.50%": the layout, what the header asks of the printer, the PNG and
    /// the ink coverage; or, when !ok, why the page failed.
    std::string text;
};

/// Reads the pixels of the page whose header `h` was just read from `src`
/// and writes them, shrunk by `scale`, to the PNG file `png_path`.
PageOutcome preview_page(RasterSource& src, const cups_page_header2_t& h, unsigned scale,
                         const std::string& png_path);

/// "page-001.png" for page 1; more digits from page 1000 on.
std::string page_file_name(unsigned page);

}  // namespace kvpreview
