// SPDX-License-Identifier: Apache-2.0
// What an IPP job asks of the chain, and how it reaches it: as a CUPS option
// text in the IPP names that libcups's cupsMarkOptions maps through the PPD
// ("media", "sides", "print-color-mode", "print-quality",
// "printer-resolution", "output-bin"), which kvpdfdrv's job option string
// builder and kvrasterpdl's parameter list maker both call. No value is
// mapped here: a value is passed when the model lists it (model_info.h) and
// left out otherwise, so the PPD's default stands and nothing a client
// writes reaches the chain unchecked.
#pragma once

#include <string>
#include <string_view>

#include "model_info.h"

struct JobRequest {
    std::string media;        // media size name ("iso_a5_148x210mm")
    std::string source;       // media-source
    std::string type;         // media-type
    std::string output_bin;   // output-bin
    unsigned sides = 0;       // one SidesBits value, 0 for the printer's default
    unsigned color_mode = 0;  // one ColorModeBits value, 0 for the default
    int quality = 0;          // print-quality 3 (draft) to 5 (high), 0 for none
    int resolution_x = 0;     // printer-resolution in dots per inch, 0 for none
    int resolution_y = 0;
    int orientation = 0;  // orientation-requested 3 to 6, 0 for none
    int copies = 1;
    int first_page = 0;  // page-ranges, 1-based; 0 for every page
    int last_page = 0;
};

struct ChainOptions {
    std::string options;  // "media=... sides=... print-color-mode=..."
    int copies = 1;       // 1 to kMaxCopies
};

inline constexpr int kMaxCopies = 999;

/// The option text and copies for `request` on `model`.
ChainOptions chain_options(const JobRequest& request, const ModelInfo& model);

/// The model's media size of a page `width` x `length` points (1/72 inch),
/// either way round, within a millimetre; "" when the model has none.
std::string media_of_size(const ModelInfo& model, double width, double length);

/// A user name or title fit for a command-line argument of the chain: control
/// characters become blanks and the text ends at `max_bytes` (on a character
/// boundary of UTF-8).
std::string argument_text(std::string_view text, size_t max_bytes = 255);
