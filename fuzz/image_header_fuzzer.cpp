// SPDX-License-Identifier: Apache-2.0
// kvprinterapp's image size check: the first bytes of any file a client
// sends as JPEG or PNG are read for the image's size before anything decodes
// it. Neither reader reads past the bytes it is given, a size read from a
// PNG is the one its IHDR holds, a JPEG's has a height, and the size check
// refuses what is over its limits.
//
// Input: the file's first bytes, read both as PNG and as JPEG.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "fuzz_check.h"
#include "image_size.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // A copy of exactly the input's size, so that a read past it is caught.
    const std::vector<unsigned char> head(data, data + size);
    const std::span<const unsigned char> bytes(head.data(), head.size());
    if (const auto png = png_size(bytes)) {
        FUZZ_CHECK(size >= 24);
        FUZZ_CHECK(png->width == (uint32_t{head[16]} << 24 | uint32_t{head[17]} << 16 |
                                  uint32_t{head[18]} << 8 | head[19]));
    }
    if (const auto jpeg = jpeg_size(bytes)) {
        FUZZ_CHECK(jpeg->height > 0);
        FUZZ_CHECK(head[0] == 0xFF && head[1] == 0xD8);
        const std::string problem = image_size_problem(*jpeg);
        const bool over = jpeg->width == 0 || jpeg->width > kMaxImageSide ||
                          jpeg->height > kMaxImageSide ||
                          uint64_t{jpeg->width} * jpeg->height > kMaxImagePixels;
        FUZZ_CHECK(problem.empty() != over);
    }
    return 0;
}
