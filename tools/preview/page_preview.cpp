// SPDX-License-Identifier: Apache-2.0
// Converting one raster page to a PNG file.
#include "page_preview.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "box_downscale.h"
#include "ink_coverage.h"
#include "line_convert.h"
#include "page_format.h"
#include "png_page.h"

namespace kvpreview {

namespace {

PageOutcome failed(std::string why) {
    return PageOutcome{false, std::move(why)};
}

// A text field of the header as one word of the report: up to its NUL or the
// end of the field (a hostile stream need not end it), every byte outside
// printable ASCII, and the space, shown as '?'; "-" when empty.
std::string header_word(const char* field, size_t size) {
    std::string word(field, strnlen(field, size));
    for (char& c : word)
        if (c <= ' ' || c > '~') c = '?';
    return word.empty() ? "-" : word;
}

std::string describe(const PageFormat& f, const cups_page_header2_t& h) {
    char text[160];
    std::snprintf(text, sizeof text,
                  "%ux%u %s %u-bit %s format=%u rotation=%d copies=%u duplex=%u tumble=%u "
                  "media-position=%u",
                  f.width, f.height, f.space_name, f.bits, f.banded ? "banded" : "chunked",
                  h.cupsInteger[0], static_cast<int>(h.cupsInteger[1]), h.NumCopies, h.Duplex,
                  h.Tumble, h.MediaPosition);
    return std::string(text) + " size=" +
           header_word(h.cupsPageSizeName, sizeof h.cupsPageSizeName) +
           " media-type=" + header_word(h.MediaType, sizeof h.MediaType);
}

// The lines of a checked page from `src` into `png`, counting coverage.
PageOutcome convert_lines(RasterSource& src, const PageFormat& f, unsigned scale, PngPage& png,
                          InkCoverage& coverage) {
    std::vector<uint8_t> line(f.line_bytes);
    std::vector<uint8_t> values(size_t{f.width} * f.colors);
    std::vector<uint8_t> rgb(size_t{f.width} * 3);
    BoxDownscaler shrink(f.width, f.height, scale);
    for (uint32_t y = 0; y < f.height; ++y) {
        if (!src.read_line(line))
            return failed("raster data ends or fails at line " + std::to_string(y));
        // Buffers are sized from the same checked layout, so these hold;
        // checked anyway rather than trusted.
        if (!unpack_line(f, line, values) || !coverage.add_line(f.width, values) ||
            !values_to_rgb(f.model, f.width, values, rgb))
            return failed("line buffers do not fit the page layout");
        if (shrink.add_line(rgb) && !png.write_row(shrink.row())) return failed(png.error());
    }
    return PageOutcome{true, {}};
}

}  // namespace

PageOutcome preview_page(RasterSource& src, const cups_page_header2_t& h, unsigned scale,
                         const std::string& png_path) {
    auto checked = page_format(h);
    if (auto* why = std::get_if<std::string>(&checked)) return failed(*why);
    const PageFormat& f = std::get<PageFormat>(checked);
    BoxDownscaler size(f.width, f.height, scale);
    std::string error;
    std::unique_ptr<PngPage> png =
        PngPage::create(png_path, size.out_width(), size.out_height(), &error);
    if (!png) return failed(error);
    InkCoverage coverage(f.model);
    PageOutcome lines = convert_lines(src, f, scale, *png, coverage);
    if (!lines.ok) return lines;
    if (!png->finish()) return failed(png->error());
    return PageOutcome{true, describe(f, h) + " " + png_path + " " + coverage.summary()};
}

std::string page_file_name(unsigned page) {
    char name[32];
    std::snprintf(name, sizeof name, "page-%03u.png", page);
    return name;
}

}  // namespace kvpreview
