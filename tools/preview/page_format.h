// SPDX-License-Identifier: Apache-2.0
// The pixel layout of one raster page, taken from its header and checked once:
// every later size (line buffers, plane offsets, PNG rows) derives from this
// record, never from the header again. The check rejects colour spaces,
// depths and orders the preview cannot show, and headers whose width, height,
// bits per pixel and bytes per line disagree or exceed the caps, with a
// sentence saying why. Pure functions, no I/O.
#pragma once

#include <cups/raster.h>

#include <cstdint>
#include <string>
#include <variant>

#include "page_size_caps.h"

namespace kvpreview {

/// Largest page shown, in pixels (its width and height are capped by
/// kMaxRasterPageWidth and kMaxRasterPageHeight), and the longest raster line
/// read, in bytes.
inline constexpr uint64_t kMaxPixels = uint64_t{1} << 32;
inline constexpr uint64_t kMaxLineBytes = uint64_t{1} << 26;

/// What the colour values of a page mean.
enum class ColorModel {
    kLight,  // one value, 0 is black (W, SW)
    kBlack,  // one value of black ink (K)
    kRgb,    // red, green, blue light (RGB, sRGB)
    kCmy,    // cyan, magenta, yellow ink
    kCmyk,   // cyan, magenta, yellow, black ink
};

struct PageFormat {
    ColorModel model;
    const char* space_name;  // "W", "K", "RGB", "CMYK" ...
    unsigned colors;         // values per pixel: 1, 3 or 4
    unsigned bits;           // bits per value: 1, 2, 4 or 8
    bool banded;             // each line holds `colors` plane lines, one per colour
    uint32_t width;          // pixels per line
    uint32_t height;         // lines
    uint32_t plane_bytes;    // bytes of one plane line (banded) or of the line
    uint32_t line_bytes;     // bytes of one raster line as the stream holds it
};

/// The layout of a page with header `h`, or why it cannot be shown.
std::variant<PageFormat, std::string> page_format(const cups_page_header2_t& h);

/// Values per pixel of `model`: 1, 3 or 4.
unsigned colors_of(ColorModel model);

/// Names of the colorants whose ink coverage a page of `model` reports
/// ("K" or "CMY" or "CMYK"); light models report the ink they imply.
const char* colorant_names(ColorModel model);

}  // namespace kvpreview
