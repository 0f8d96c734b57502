// SPDX-License-Identifier: Apache-2.0
// The command line of kvpreview:
//   kvpreview [--scale N] -o DIR [FILE | -]
//   kvpreview --help | --version
// FILE is the raster stream (standard input when absent or "-"); DIR receives
// page-001.png, page-002.png ...; N (1..256) shrinks each page by averaging
// N x N blocks. --help or --version anywhere wins over everything else on the
// line. Pure parsing, no I/O.
#pragma once

#include <span>
#include <string>
#include <variant>

namespace kvpreview {

struct PreviewOptions {
    enum class Action { kPreview, kHelp, kVersion } action = Action::kPreview;
    unsigned scale = 1;
    std::string output_dir;
    std::string input;  // empty for standard input
};

/// The usage line printed with any argument error.
inline constexpr const char* kUsage = "usage: kvpreview [--scale N] -o DIR [FILE | -]";

/// What --help prints after the usage line.
inline constexpr const char* kHelp =
    "Writes one PNG per page of CUPS raster printer data (FILE, or standard input\n"
    "when FILE is absent or -) into DIR as page-001.png, page-002.png ..., and\n"
    "prints one line per page: its size and colour layout, what its header asks\n"
    "of the printer (copies, sides, media) and the ink coverage of each colorant.\n"
    "DIR is created when missing; page files of an earlier run in it are removed.\n"
    "\n"
    "  -o, --output DIR  folder of the PNG files\n"
    "  --scale N         shrink each page by averaging N x N pixels (1 to 256)\n"
    "  -h, --help        print this help and exit\n"
    "  -V, --version     print the version and exit\n"
    "\n"
    "Exit status: 0 when every page was written, 1 when the input or a page\n"
    "failed (the pages before it are kept), 2 for a bad command line.\n";

/// Options from `args` (without the program name), or what is wrong with them.
std::variant<PreviewOptions, std::string> parse_options(std::span<const char* const> args);

}  // namespace kvpreview
