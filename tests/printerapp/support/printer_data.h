// SPDX-License-Identifier: Apache-2.0
// What a job put in a file device, read back the way an admin would: kvpreview
// reports each page (size, colour space, turn), and the stand-in libraries'
// trace shows the parameter list kvrasterpdl handed to the encoder.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace printerapp_test {

struct PreviewPage {
    unsigned width = 0, height = 0;
    std::string color_space;  // "K", "CMYK", ...
    int rotation = -1;        // the turn kvrasterpdl gave the page
    int copies = -1;          // the page header's NumCopies
    int duplex = -1, tumble = -1;
    std::string size;  // the page header's page size name
};

/// The pages kvpreview reads from `printer_data`; nothing when it fails.
std::optional<std::vector<PreviewPage>> preview_pages(const std::string& printer_data,
                                                      const std::string& png_dir);

/// The last value of parameter `name` in the trace text, "" when absent.
std::string trace_param(const std::string& trace, const std::string& name);

}  // namespace printerapp_test
