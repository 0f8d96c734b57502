// SPDX-License-Identifier: Apache-2.0
#include "raster_pages.h"

#include <fcntl.h>
#include <unistd.h>

#include <memory>
#include <numeric>

namespace e2e {

namespace {

struct RasterCloser {
    void operator()(cups_raster_t* r) const { cupsRasterClose(r); }
};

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

bool read_page(cups_raster_t* in, const cups_page_header2_t& h, RasterPage& page) {
    if (h.cupsBitsPerColor == 0 || h.cupsBitsPerColor > 8 || h.cupsNumColors == 0 ||
        h.cupsColorOrder == CUPS_ORDER_PLANAR)
        return false;
    std::vector<unsigned char> line(h.cupsBytesPerLine);
    std::vector<double> sums(h.cupsNumColors, 0.0);
    for (unsigned y = 0; y < h.cupsHeight; ++y) {
        if (cupsRasterReadPixels(in, line.data(), h.cupsBytesPerLine) != h.cupsBytesPerLine)
            return false;
        add_line(h, line.data(), sums);
    }
    // White is 1 in the additive spaces and 0 in the subtractive ones.
    const bool additive = h.cupsColorSpace == CUPS_CSPACE_W || h.cupsColorSpace == CUPS_CSPACE_RGB;
    const double pixels = static_cast<double>(h.cupsWidth) * h.cupsHeight;
    for (double& s : sums) page.ink.push_back(additive ? 1.0 - s / pixels : s / pixels);
    return true;
}

}  // namespace

double RasterPage::total_ink() const {
    return ink.empty() ? 0.0 : std::accumulate(ink.begin(), ink.end(), 0.0) / ink.size();
}

std::optional<std::vector<RasterPage>> read_raster_pages(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY);
    if (fd < 0) return std::nullopt;
    std::unique_ptr<cups_raster_t, RasterCloser> in(cupsRasterOpen(fd, CUPS_RASTER_READ));
    std::vector<RasterPage> pages;
    cups_page_header2_t h;
    bool ok = in != nullptr;
    while (ok && cupsRasterReadHeader2(in.get(), &h)) {
        RasterPage page{h.cupsWidth,
                        h.cupsHeight,
                        h.HWResolution[0],
                        h.cupsColorSpace,
                        h.cupsBitsPerColor,
                        h.cupsNumColors,
                        h.NumCopies,
                        h.Duplex != CUPS_FALSE,
                        h.Tumble != CUPS_FALSE,
                        {}};
        ok = read_page(in.get(), h, page);
        pages.push_back(std::move(page));
    }
    in.reset();
    close(fd);
    if (!ok) return std::nullopt;
    return pages;
}

}  // namespace e2e
