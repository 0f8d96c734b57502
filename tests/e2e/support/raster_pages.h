// SPDX-License-Identifier: Apache-2.0
// Printer data read back with libcups: the header of every page and its ink
// coverage, so the end-to-end tests can say what the printer would get.
#pragma once

#include <cups/raster.h>

#include <optional>
#include <string>
#include <vector>

namespace e2e {

struct RasterPage {
    unsigned width = 0, height = 0, dpi = 0;
    cups_cspace_t color_space = CUPS_CSPACE_W;
    unsigned bits = 0, colors = 0;
    unsigned copies = 0;                  // NumCopies
    bool duplex = false, tumble = false;  // Duplex, Tumble
    std::vector<double> ink;              // per colour component, 0 (none) to 1 (full)
    double total_ink() const;             // mean of `ink`
};

/// The pages of the CUPS raster stream in `path`; nothing when the stream
/// cannot be opened or a page ends early.
std::optional<std::vector<RasterPage>> read_raster_pages(const std::string& path);

}  // namespace e2e
