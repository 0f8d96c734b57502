// SPDX-License-Identifier: Apache-2.0
// The command line of kvpreview:
//   kvpreview [--scale N] -o DIR [FILE | -]
// FILE is the raster stream (standard input when absent or "-"); DIR receives
// page-001.png, page-002.png ...; N (1..256) shrinks each page by averaging
// N x N blocks. Pure parsing, no I/O.
#pragma once

#include <span>
#include <string>
#include <variant>

namespace kvpreview {

struct PreviewOptions {
    unsigned scale = 1;
    std::string output_dir;
    std::string input;  // empty for standard input
};

/// The usage line printed with any argument error.
inline constexpr const char* kUsage = "usage: kvpreview [--scale N] -o DIR [FILE | -]";

/// Options from `args` (without the program name), or what is wrong with them.
std::variant<PreviewOptions, std::string> parse_options(std::span<const char* const> args);

}  // namespace kvpreview
