// SPDX-License-Identifier: Apache-2.0
// Raster page headers from clients: what is accepted, what is refused before
// anything is sized from it, and how each accepted line becomes RGB.
#include <cups/raster.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "raster_lines.h"

namespace {

// Builds CUPS page headers in memory and feeds them to check_page_header, which gives back an
// optional value and a reason text. header() fills fields that agree with each other, chunked at
// 600 dpi, so a test departs from them only through its arguments or by overwriting a field
// afterwards. The last test passes the checked value on to line_to_rgb and compares the bytes it
// writes.
cups_page_header2_t header(cups_cspace_t space, unsigned bits_per_pixel, unsigned width,
                           unsigned height) {
    cups_page_header2_t h{};
    h.cupsColorSpace = space;
    h.cupsBitsPerColor = 8;
    h.cupsBitsPerPixel = bits_per_pixel;
    h.cupsColorOrder = CUPS_ORDER_CHUNKED;
    h.cupsWidth = width;
    h.cupsHeight = height;
    h.cupsBytesPerLine = width * bits_per_pixel / 8;
    h.HWResolution[0] = h.HWResolution[1] = 600;
    return h;
}

TEST(PageHeader, AcceptsEightBitRgbAndGreyOnly) {
    const struct {
        const char* name;
        cups_page_header2_t h;
        bool accepted;
    } cases[] = {
        {"sRGB", header(CUPS_CSPACE_SRGB, 24, 4958, 7016), true},
        {"Adobe RGB", header(CUPS_CSPACE_ADOBERGB, 24, 10, 10), true},
        {"sGray", header(CUPS_CSPACE_SW, 8, 10, 10), true},
        {"black", header(CUPS_CSPACE_K, 8, 10, 10), true},
        {"CMYK", header(CUPS_CSPACE_CMYK, 32, 10, 10), false},
        {"grey with 24 bits a pixel", header(CUPS_CSPACE_SW, 24, 10, 10), false},
        {"zero width", header(CUPS_CSPACE_SRGB, 24, 0, 10), false},
        {"zero height", header(CUPS_CSPACE_SRGB, 24, 10, 0), false},
        {"widest", header(CUPS_CSPACE_SW, 8, kMaxChainPageWidth, 1), true},
        {"too wide", header(CUPS_CSPACE_SW, 8, kMaxChainPageWidth + 1, 1), false},
        {"too tall", header(CUPS_CSPACE_SW, 8, 1, kMaxChainPageHeight + 1), false},
        // Within both caps, but more than an int of RGB.
        {"too large", header(CUPS_CSPACE_SW, 8, kMaxChainPageWidth, kMaxChainPageHeight), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Declared inside the loop so that a reason from one case can't leak into the next.
        std::string why;
        EXPECT_EQ(check_page_header(c.h, &why).has_value(), c.accepted) << why;
        // The reason is part of the contract: filled on refusal, left empty on acceptance.
        EXPECT_EQ(why.empty(), c.accepted);
    }
}

TEST(PageHeader, RefusesFieldsThatDisagree) {
    std::string why;
    cups_page_header2_t h = header(CUPS_CSPACE_SRGB, 24, 100, 10);
    h.cupsBytesPerLine = 299;  // one byte short of the width
    EXPECT_FALSE(check_page_header(h, &why));
    // A width whose line length wraps in 32 bits.
    h = header(CUPS_CSPACE_SRGB, 24, 0x55555556, 1);
    // The true product is 0x100000002, of which 32 bits keep 2, so a check multiplying in 32 bits
    // would find width and line length in agreement.
    h.cupsBytesPerLine = 0x55555556u * 3;
    EXPECT_FALSE(check_page_header(h, &why));
    // Starts again from a consistent header, so that the one field changed next is the only cause
    // for refusal.
    h = header(CUPS_CSPACE_SRGB, 24, 10, 10);
    h.cupsBitsPerColor = 16;
    EXPECT_FALSE(check_page_header(h, &why));
    h = header(CUPS_CSPACE_SRGB, 24, 10, 10);
    h.cupsColorOrder = CUPS_ORDER_BANDED;
    EXPECT_FALSE(check_page_header(h, &why));
    h = header(CUPS_CSPACE_SRGB, 24, 10, 10);
    h.HWResolution[1] = 0;
    EXPECT_FALSE(check_page_header(h, &why));
}

TEST(PageHeader, TurnsEachLineIntoRgb) {
    // Grey 200 becomes 200, 200, 200 in SW, where 0 is black, but 255 - 200 = 55 in K, where 0 is
    // no ink.
    const std::vector<unsigned char> rgb{1, 2, 3, 4, 5, 6}, grey{0, 200};
    const struct {
        cups_page_header2_t h;
        // A reference, so the input vectors must outlive the table.
        const std::vector<unsigned char>& in;
        std::vector<unsigned char> out;
    } cases[] = {
        {header(CUPS_CSPACE_SRGB, 24, 2, 1), rgb, {1, 2, 3, 4, 5, 6}},
        {header(CUPS_CSPACE_SW, 8, 2, 1), grey, {0, 0, 0, 200, 200, 200}},
        {header(CUPS_CSPACE_K, 8, 2, 1), grey, {255, 255, 255, 55, 55, 55}},
    };
    for (const auto& c : cases) {
        std::string why;
        const auto g = check_page_header(c.h, &why);
        // Has to stop the test here, as *g below needs a value.
        ASSERT_TRUE(g) << why;
        // Room for two RGB pixels; 0xEE occurs in no expected output, so a byte left unwritten
        // shows up.
        std::vector<unsigned char> out(6, 0xEE);
        line_to_rgb(*g, c.in.data(), out.data());
        EXPECT_EQ(out, c.out);
    }
}

}  // namespace
