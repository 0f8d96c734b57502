// SPDX-License-Identifier: Apache-2.0
// Checking a raster page header into a page layout.
#include "page_format.h"

#include <optional>

namespace kvpreview {

namespace {

// Turns a raster header into a PageFormat by steps that build on each other: the colour space
// gives the model and value count, these with depth and order give the bits per pixel, and those
// with the width give the line length. The header's own figures must equal the computed ones, and
// the first check that fails ends the work with its sentence. Later code needs only the model to
// look up value counts and colorant letters.
struct Space {
    ColorModel model;
    const char* name;
    unsigned colors;
};

std::optional<Space> space_of(cups_cspace_t cs) {
    switch (cs) {
        case CUPS_CSPACE_W:
            return Space{ColorModel::kLight, "W", 1};
        case CUPS_CSPACE_SW:
            return Space{ColorModel::kLight, "SW", 1};
        case CUPS_CSPACE_K:
            return Space{ColorModel::kBlack, "K", 1};
        case CUPS_CSPACE_RGB:
            return Space{ColorModel::kRgb, "RGB", 3};
        case CUPS_CSPACE_SRGB:
            return Space{ColorModel::kRgb, "sRGB", 3};
        case CUPS_CSPACE_CMY:
            return Space{ColorModel::kCmy, "CMY", 3};
        case CUPS_CSPACE_CMYK:
            return Space{ColorModel::kCmyk, "CMYK", 4};
        default:
            return std::nullopt;
    }
}

// Rounds up to whole bytes: 10 pixels of 1 bit take (10 + 7) / 8 = 2.
uint64_t packed_bytes(uint64_t width, uint64_t bits) {
    return (width * bits + 7) / 8;
}

std::string too_large(const char* what, uint64_t value, uint64_t cap) {
    return std::string(what) + " " + std::to_string(value) + " exceeds the limit of " +
           std::to_string(cap);
}

// Bits per pixel, or why the depth and order cannot be shown.
std::variant<unsigned, std::string> pixel_bits(const cups_page_header2_t& h, const Space& s) {
    const unsigned bits = h.cupsBitsPerColor;
    if (bits != 1 && bits != 2 && bits != 4 && bits != 8)
        return "unsupported depth of " + std::to_string(bits) +
               " bits per colour (1, 2, 4 and 8 are shown)";
    // Chunked order keeps a pixel's values together, so 4-bit CMYK has 16 bits per pixel, while
    // banded has 4.
    if (h.cupsColorOrder == CUPS_ORDER_CHUNKED) return bits * s.colors;
    // One colour in banded order is the same layout as chunked.
    if (h.cupsColorOrder == CUPS_ORDER_BANDED) return bits;
    return std::string("unsupported colour order (only chunked and banded are shown)");
}

}  // namespace

std::variant<PageFormat, std::string> page_format(const cups_page_header2_t& h) {
    std::optional<Space> s = space_of(h.cupsColorSpace);
    if (!s) return "unsupported colour space " + std::to_string(h.cupsColorSpace);
    auto bpp = pixel_bits(h, *s);
    if (auto* why = std::get_if<std::string>(&bpp)) return *why;
    // Once this holds, the header's figure can size a plane below: it covers one value when banded
    // and the whole pixel when chunked.
    if (h.cupsBitsPerPixel != std::get<unsigned>(bpp))
        return "bits per pixel " + std::to_string(h.cupsBitsPerPixel) +
               " disagree with the colour space, depth and order";
    if (h.cupsWidth == 0 || h.cupsHeight == 0) return std::string("empty page");
    if (h.cupsWidth > kMaxRasterPageWidth)
        return too_large("width", h.cupsWidth, kMaxRasterPageWidth);
    if (h.cupsHeight > kMaxRasterPageHeight)
        return too_large("height", h.cupsHeight, kMaxRasterPageHeight);
    // Widened before multiplying, since the product of two 32-bit sizes could wrap and slip under
    // the cap.
    const uint64_t pixels = uint64_t{h.cupsWidth} * h.cupsHeight;
    if (pixels > kMaxPixels) return too_large("pixel count", pixels, kMaxPixels);
    const bool banded = h.cupsColorOrder == CUPS_ORDER_BANDED && s->colors > 1;
    const uint64_t plane = packed_bytes(h.cupsWidth, h.cupsBitsPerPixel);
    const uint64_t line = banded ? plane * s->colors : plane;
    // This cap also keeps both lengths within the 32-bit casts below.
    if (line > kMaxLineBytes) return too_large("line length", line, kMaxLineBytes);
    // The match is exact, so padded lines are refused: 1-bit CMYK of width 10 needs 5 bytes
    // chunked and 4 * 2 = 8 banded.
    if (h.cupsBytesPerLine != line)
        return "bytes per line " + std::to_string(h.cupsBytesPerLine) + " disagree with width " +
               std::to_string(h.cupsWidth) + " (expected " + std::to_string(line) + ")";
    return PageFormat{s->model,
                      s->name,
                      s->colors,
                      h.cupsBitsPerColor,
                      banded,
                      h.cupsWidth,
                      h.cupsHeight,
                      static_cast<uint32_t>(plane),
                      static_cast<uint32_t>(line)};
}

unsigned colors_of(ColorModel model) {
    switch (model) {
        case ColorModel::kLight:
        case ColorModel::kBlack:
            return 1;
        case ColorModel::kRgb:
        case ColorModel::kCmy:
            return 3;
        case ColorModel::kCmyk:
            return 4;
    }
    return 1;
}

// Holds one letter per value counted by colors_of(), in value order, because
// InkCoverage::summary() indexes it by channel; for RGB, the light missing from red is reported as
// C.
const char* colorant_names(ColorModel model) {
    switch (model) {
        case ColorModel::kLight:
        case ColorModel::kBlack:
            return "K";
        case ColorModel::kRgb:
        case ColorModel::kCmy:
            return "CMY";
        case ColorModel::kCmyk:
            return "CMYK";
    }
    return "";
}

}  // namespace kvpreview
