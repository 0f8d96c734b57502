// SPDX-License-Identifier: Apache-2.0
#include "page_image.h"

#include <cctype>
#include <fstream>

namespace {

// Supplies pages as RGB lines without padding, either parsed from a PPM file or computed as a
// pattern. Both ways go through size_ok before the pixel vector is allocated. read_ppm reads the
// header numbers one by one with read_header_number, which leaves the stream just behind each
// number's white space, and then takes the pixels in one read.
bool size_ok(uint64_t width, uint64_t height) {
    return width > 0 && height > 0 && width * height * 3 <= kMaxPageBytes;
}

// Next header number of a PPM, skipping white space and comments.
bool read_header_number(std::istream& in, uint64_t* out) {
    int c = in.get();
    while (c != EOF && (std::isspace(c) || c == '#')) {
        // The inner loop stops on the newline that ends the comment; the get after it moves on to
        // the next character.
        if (c == '#') {
            while (c != EOF && c != '\n') c = in.get();
        }
        c = in.get();
    }
    if (c == EOF || !std::isdigit(c)) return false;
    uint64_t value = 0;
    for (; c != EOF && std::isdigit(c); c = in.get()) {
        value = value * 10 + static_cast<uint64_t>(c - '0');
        // Tested after each digit, so a long run of digits is refused early.
        if (value > kMaxPageBytes) return false;
    }
    // The one white-space byte after the number is consumed with it.
    if (c == EOF || !std::isspace(c)) return false;
    *out = value;
    return true;
}

}  // namespace

std::optional<PageImage> read_ppm(const std::string& path, std::string* error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        *error = "cannot open " + path;
        return std::nullopt;
    }
    char magic[2] = {};
    in.read(magic, 2);
    uint64_t width = 0, height = 0, maxval = 0;
    // The numbers stand in the file as width, height, maxval. Once maxval is read, the stream is
    // at the first pixel byte.
    if (!in || magic[0] != 'P' || magic[1] != '6' || !read_header_number(in, &width) ||
        !read_header_number(in, &height) || !read_header_number(in, &maxval)) {
        *error = path + " is not a binary PPM (P6)";
        return std::nullopt;
    }
    if (maxval != 255 || !size_ok(width, height)) {
        *error = path + ": only 8-bit pages of a size that fits are supported";
        return std::nullopt;
    }
    PageImage page{static_cast<uint32_t>(width), static_cast<uint32_t>(height), {}};
    page.rgb.resize(width * height * 3);
    in.read(reinterpret_cast<char*>(page.rgb.data()),
            static_cast<std::streamsize>(page.rgb.size()));
    // A short read is an error; bytes after the last pixel are not looked at.
    if (in.gcount() != static_cast<std::streamsize>(page.rgb.size())) {
        *error = path + ": pixel data ends early";
        return std::nullopt;
    }
    return page;
}

std::optional<PageImage> make_test_pattern(uint32_t width, uint32_t height, bool grey) {
    if (!size_ok(width, height)) return std::nullopt;
    PageImage page{width, height, std::vector<unsigned char>(uint64_t{width} * height * 3)};
    unsigned char* p = page.rgb.data();
    // Dividing by the last index brings the gradient to 255 at the far edge. A side of one pixel
    // uses 1 to avoid dividing by zero.
    const uint64_t wmax = width > 1 ? width - 1 : 1, hmax = height > 1 ? height - 1 : 1;
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x, p += 3) {
            if (grey) {
                p[0] = p[1] = p[2] = static_cast<unsigned char>((x + y) & 0xFF);
                continue;
            }
            // The + 1 keeps the corner present on small pages: a width of 5 gives 5 / 8 + 1 = 1
            // column.
            bool corner = x < width / 8 + 1 && y < height / 8 + 1;
            p[0] = corner ? 255 : static_cast<unsigned char>(x * 255 / wmax);
            p[1] = corner ? 0 : static_cast<unsigned char>(y * 255 / hmax);
            // Squares of 16 pixels: x 16, y 0 gives 1 and blue 255; x 16, y 16 gives 2 and blue 0.
            p[2] = corner ? 0 : (((x / 16) + (y / 16)) % 2 ? 255 : 0);
        }
    }
    return page;
}
