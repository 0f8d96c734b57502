// SPDX-License-Identifier: Apache-2.0
#include "raster_pages.h"

#include <fcntl.h>
#include <unistd.h>

#include <numeric>

#include "raster_reader.h"

namespace e2e {

namespace {

// Adds the ink of one raster line to `sums`, one entry per component. A
// banded line holds the component planes one after another.
void add_line(const cups_page_header2_t& h, const unsigned char* line, std::vector<double>& sums) {
    const unsigned bits = h.cupsBitsPerColor, per_byte = 8 / bits, max = (1u << bits) - 1;
    const bool banded = h.cupsColorOrder == CUPS_ORDER_BANDED;
    const unsigned planes = banded ? h.cupsNumColors : 1;
    const unsigned plane_bytes = h.cupsBytesPerLine / planes;
    const unsigned values = banded ? h.cupsWidth : h.cupsWidth * h.cupsNumColors;
    for (unsigned p = 0; p < planes; ++p) {
        const unsigned char* plane = line + p * plane_bytes;
        for (unsigned i = 0; i < values; ++i) {
            const unsigned v = (plane[i / per_byte] >> (8 - bits * (i % per_byte + 1))) & max;
            sums[banded ? p : i % h.cupsNumColors] += static_cast<double>(v) / max;
        }
    }
}

// Whether the ink of pages like `h` can be measured: 1 to 8 bits a colour,
// chunked or banded.
bool measurable(const cups_page_header2_t& h) {
    return h.cupsBitsPerColor != 0 && h.cupsBitsPerColor <= 8 && h.cupsNumColors != 0 &&
           h.cupsColorOrder != CUPS_ORDER_PLANAR;
}

// Turns the summed component values of a page into its ink per component.
void finish_page(const cups_page_header2_t& h, const std::vector<double>& sums, RasterPage& page) {
    // White is 1 in the additive spaces and 0 in the subtractive ones.
    const bool additive = h.cupsColorSpace == CUPS_CSPACE_W || h.cupsColorSpace == CUPS_CSPACE_RGB;
    const double pixels = static_cast<double>(h.cupsWidth) * h.cupsHeight;
    for (double s : sums) page.ink.push_back(additive ? 1.0 - s / pixels : s / pixels);
}

}  // namespace

double RasterPage::total_ink() const {
    return ink.empty() ? 0.0 : std::accumulate(ink.begin(), ink.end(), 0.0) / ink.size();
}

std::optional<std::vector<RasterPage>> read_raster_pages(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    std::vector<RasterPage> pages;
    cups_page_header2_t current;
    std::vector<double> sums;
    bool ok = true;
    const kvtest::RasterVisitor measure{
        [&](const cups_page_header2_t& h) {
            if (!pages.empty()) finish_page(current, sums, pages.back());
            ok = ok && measurable(h);
            current = h;
            sums.assign(h.cupsNumColors, 0.0);
            pages.push_back({h.cupsWidth, h.cupsHeight, h.HWResolution[0], h.cupsColorSpace,
                             h.cupsBitsPerColor, h.cupsNumColors, h.NumCopies,
                             h.Duplex != CUPS_FALSE, h.Tumble != CUPS_FALSE, {}});
        },
        [&](const cups_page_header2_t& h, std::span<const uint8_t> line) {
            if (ok) add_line(h, line.data(), sums);
        }};
    ok = kvtest::scan_raster(fd, measure).whole && ok;
    close(fd);
    if (!ok) return std::nullopt;
    if (!pages.empty()) finish_page(current, sums, pages.back());
    return pages;
}

}  // namespace e2e
