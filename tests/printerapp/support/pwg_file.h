// SPDX-License-Identifier: Apache-2.0
// PWG raster documents for the tests, written with libcups: pages of a given
// size, type and resolution with a pattern in them (a dark band on a white
// page, coloured on RGB pages), and single page headers with chosen fields
// for the hostile-input tests.
#pragma once

#include <cups/raster.h>

#include <string>
#include <vector>

namespace printerapp_test {

struct PwgPage {
    std::string media = "iso_a5_148x210mm";  // PWG media size name
    std::string type = "srgb_8";             // "srgb_8", "sgray_8", "black_8", ...
    int dpi = 600;
};

/// Writes `pages` to `path`; false when libcups refuses.
bool write_pwg(const std::string& path, const std::vector<PwgPage>& pages);

/// Writes a stream of one page header `h` without any lines.
bool write_pwg_header_only(const std::string& path, const cups_page_header2_t& h);

/// The header libcups makes for `page`.
cups_page_header2_t pwg_header(const PwgPage& page);

}  // namespace printerapp_test
