// SPDX-License-Identifier: Apache-2.0
// Raster layouts by format code and the page header.
#include "raster_layout.h"

#include <strings.h>

#include <array>
#include <charconv>
#include <cstring>
#include <string_view>

#include "job_request.h"

namespace zu {

namespace {

constexpr unsigned kDefaultResolution = 600;
constexpr unsigned kMaxResolution = 100000;

uint32_t packed_bytes(uint32_t width, unsigned bits) {
    return static_cast<uint32_t>((uint64_t{width} * bits + 7) / 8);
}

// The plane line length the module allots for `bits` per pixel: the line's
// bits rounded up to 128, in bytes.
int64_t padded_plane_bytes(uint32_t width, unsigned bits) {
    return static_cast<int64_t>((uint64_t{width} * bits + 127) / 128 * 16);
}

std::optional<unsigned> param_depth(const JobParams& params) {
    const std::string* v = find_param(params, "KVOutputDepth");
    unsigned depth = 0;
    if (!v || std::from_chars(v->data(), v->data() + v->size(), depth).ec != std::errc())
        return std::nullopt;
    if (depth != 1 && depth != 2 && depth != 4 && depth != 8) return std::nullopt;
    return depth;
}

// Depth of a one-plane K page whose format code does not fix it: the job's
// KVOutputDepth when the line length agrees, else the depth whose padded
// plane line has that length, else the deepest whose pixels fit in it.
unsigned guess_depth(uint32_t width, int64_t line_bytes, const JobParams& params) {
    std::optional<unsigned> wanted = param_depth(params);
    if (wanted && (line_bytes == 0 || padded_plane_bytes(width, *wanted) == line_bytes))
        return *wanted;
    constexpr std::array<unsigned, 4> depths{1, 2, 4, 8};
    for (unsigned d : depths)
        if (padded_plane_bytes(width, d) == line_bytes) return d;
    for (auto it = depths.rbegin(); it != depths.rend(); ++it)
        if (packed_bytes(width, *it) <= line_bytes) return *it;
    return 1;
}

bool starts_with_ignoring_case(const std::string& text, const char* prefix) {
    const size_t n = std::strlen(prefix);
    return text.size() >= n && strncasecmp(text.data(), prefix, n) == 0;
}

// Whether a page whose format code does not fix its layout comes as four
// planes a line. The module sends four planes in colour with an ink colour
// space (not RGB or Gray), and colour is KVColorMode "color"; any other mode
// is taken as one plane. "Auto" decides page by page and the code does not
// say which: one plane is the safe reading there, as it never reads more
// than the module hands over.
bool four_plane_job(const JobParams& params) {
    const std::string* space = find_param(params, "KVPrtColorSpace");
    const std::string* mode = find_param(params, "KVColorMode");
    if (!space || !mode || starts_with_ignoring_case(*space, "RGB") ||
        starts_with_ignoring_case(*space, "Gray"))
        return false;
    return strcasecmp(mode->c_str(), "color") == 0;
}

RasterLayout make_layout(cups_cspace_t cs, cups_order_t order, unsigned bits, unsigned colors,
                         unsigned planes, uint32_t width, uint8_t blank) {
    uint32_t per_plane = packed_bytes(width, order == CUPS_ORDER_CHUNKED ? bits * colors : bits);
    return RasterLayout{cs, order, bits, colors, planes, per_plane, per_plane * planes, blank};
}

unsigned parse_dpi(std::string_view& text) {
    unsigned value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || value == 0 || value > kMaxResolution) return 0;
    text.remove_prefix(static_cast<size_t>(end - text.data()));
    return value;
}

}  // namespace

RasterLayout layout_for(uint32_t format, uint32_t width, int64_t input_line_bytes,
                        const JobParams& params) {
    switch (format) {
        case 1:
            return make_layout(CUPS_CSPACE_W, CUPS_ORDER_CHUNKED, 8, 1, 1, width, 0xFF);
        case 2:
            return make_layout(CUPS_CSPACE_RGB, CUPS_ORDER_CHUNKED, 8, 3, 1, width, 0xFF);
        case 135:
            return make_layout(CUPS_CSPACE_K, CUPS_ORDER_CHUNKED, 2, 1, 1, width, 0);
        case 131:
            return make_layout(CUPS_CSPACE_CMYK, CUPS_ORDER_BANDED, 1, 4, 4, width, 0);
        case 132:
            return make_layout(CUPS_CSPACE_CMYK, CUPS_ORDER_BANDED, 2, 4, 4, width, 0);
        default: {
            unsigned bits = guess_depth(width, input_line_bytes, params);
            if (four_plane_job(params))
                return make_layout(CUPS_CSPACE_CMYK, CUPS_ORDER_BANDED, bits, 4, 4, width, 0);
            return make_layout(CUPS_CSPACE_K, CUPS_ORDER_CHUNKED, bits, 1, 1, width, 0);
        }
    }
}

std::pair<unsigned, unsigned> resolution_of(const JobParams& params) {
    const std::string* v = find_param(params, "Resolution");
    if (!v) return {kDefaultResolution, kDefaultResolution};
    std::string_view text = *v;
    unsigned x = parse_dpi(text);
    if (x == 0) return {kDefaultResolution, kDefaultResolution};
    unsigned y = x;
    if (!text.empty() && text.front() == 'x') {
        text.remove_prefix(1);
        y = parse_dpi(text);
        if (y == 0) return {kDefaultResolution, kDefaultResolution};
    }
    return {x, y};
}

std::optional<cups_page_header2_t> page_header(const PageInfo& page, const RasterLayout& layout,
                                               const JobParams& params) {
    if (page.width == 0 || page.height == 0 || page.width > kMaxRasterPageWidth ||
        page.height > kMaxRasterPageHeight)
        return std::nullopt;
    cups_page_header2_t h;
    std::memset(&h, 0, sizeof h);
    auto [xres, yres] = resolution_of(params);
    h.HWResolution[0] = xres;
    h.HWResolution[1] = yres;
    h.cupsPageSize[0] = static_cast<float>(page.width) * 72.0f / static_cast<float>(xres);
    h.cupsPageSize[1] = static_cast<float>(page.height) * 72.0f / static_cast<float>(yres);
    h.PageSize[0] = static_cast<unsigned>(h.cupsPageSize[0] + 0.5f);
    h.PageSize[1] = static_cast<unsigned>(h.cupsPageSize[1] + 0.5f);
    h.cupsWidth = page.width;
    h.cupsHeight = page.height;
    h.cupsBitsPerColor = layout.bits_per_color;
    h.cupsBitsPerPixel = layout.order == CUPS_ORDER_CHUNKED ? layout.bits_per_color * layout.colors
                                                            : layout.bits_per_color;
    h.cupsBytesPerLine = layout.line_bytes;
    h.cupsColorOrder = layout.order;
    h.cupsColorSpace = layout.color_space;
    h.cupsNumColors = layout.colors;
    h.cupsInteger[0] = page.format;
    h.cupsInteger[1] = static_cast<unsigned>(page.rotation);
    if (page.pageSize) {
        std::strncpy(h.cupsPageSizeName, page.pageSize, sizeof h.cupsPageSizeName - 1);
    }
    put_job_request(read_job_request(params), &h);
    return h;
}

}  // namespace zu
