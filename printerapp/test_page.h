// SPDX-License-Identifier: Apache-2.0
// The test page of the printer's web page ("Print Test Page"): a PNG that
// PAPPL turns into raster, so it goes the raster path to kvrasterpdl like a
// photo would. It has a frame at the edge of the printable area, bars of
// cyan, magenta, yellow, black, red, green and blue, and a grey ramp, so a
// look at the sheet shows the margins, each ink and the tone scale.
#pragma once

#include <pappl/pappl.h>

#include <cstddef>
#include <cstdint>
#include <vector>

/// The PNG data of the test page (a 100 dpi US Letter / A4 sized sheet).
std::vector<uint8_t> test_page_png();

/// PAPPL's test-page callback: writes the page to a new file in the
/// temporary folder and returns its name in `buffer`, or null.
const char* write_test_page(pappl_printer_t* printer, char* buffer, size_t bufsize);
