// SPDX-License-Identifier: Apache-2.0
// A page of 8-bit RGB pixels for the caller to send: read from a binary PPM
// (P6, maxval 255) or generated as a test pattern. Sizes are checked in 64
// bits against kMaxPageBytes before anything is allocated.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "page_size_caps.h"

struct PageImage {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<unsigned char> rgb;  // height lines of width * 3 bytes
};

/// The page in `path`, or nothing with a reason in `error`.
std::optional<PageImage> read_ppm(const std::string& path, std::string* error);

/// A colour pattern (a gradient with a checker in blue, whose top-left corner
/// is pure red so turns can be followed) or a grey ramp (every pixel three
/// equal bytes). Nothing when the size is zero or above the cap.
std::optional<PageImage> make_test_pattern(uint32_t width, uint32_t height, bool grey);
