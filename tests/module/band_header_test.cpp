// SPDX-License-Identifier: Apache-2.0
// Band header parsing, geometry checks, and the colour-mode and feed-direction
// look-ups that choose a band's way.
#include "band_header.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "band_route.h"

namespace {

// Table-driven checks of the parser, the raster size check and two look-ups, each row pairing an
// input with its expected result. Parser rows go through parse_band_header and are compared with a
// BandInfo by same(). Geometry rows fill in a BandInfo by hand, so band_raster_bytes is tested
// without the parser. The look-up rows pass plain strings, null included, and compare the number
// that comes back.
constexpr std::string_view kHeader =
    "cupsWidth=200;cupsHeight=300;cupsBytesPerLine=600;resolution=600;dstWidth=210;"
    "dstHeight=310;marginX=5;marginY=6;totalBandNum=5;nowBandPos=1;bandheight=64";

// The values follow BandInfo's member order, not the text's: resolution comes last here but fourth
// in kHeader.
BandInfo full_info() {
    return BandInfo{200, 300, 600, 210, 310, 5, 6, 5, 1, 64, 600};
}

// A field left out of this comparison would go unchecked in every parser row.
bool same(const BandInfo& a, const BandInfo& b) {
    return a.cupsWidth == b.cupsWidth && a.cupsHeight == b.cupsHeight &&
           a.cupsBytesPerLine == b.cupsBytesPerLine && a.dstWidth == b.dstWidth &&
           a.dstHeight == b.dstHeight && a.marginX == b.marginX && a.marginY == b.marginY &&
           a.totalBandNum == b.totalBandNum && a.nowBandPos == b.nowBandPos &&
           a.bandheight == b.bandheight && a.resolution == b.resolution;
}

TEST(ParseBandHeader, Cases) {
    struct Case {
        const char* name;
        std::string text;
        bool ok;
        BandInfo want;
    };
    BandInfo no_margin_x = full_info();
    no_margin_x.marginX = 0;
    BandInfo width_zero{};
    // The width's value is the text "cupsHeight=300", which has no leading digits and so reads as
    // 0. The height is still found by its own key.
    width_zero.cupsHeight = 300;
    BandInfo resolution_cut{};
    // 70000 - 65536 = 4464, the low 16 bits.
    resolution_cut.resolution = 4464;
    BandInfo signs{};
    signs.bandheight = -5;
    signs.cupsWidth = 4294967291u;  // strtoul of "-5", narrowed
    BandInfo loose{};
    // A number may follow blanks and ends at the first non-digit, so " 7px" gives 7. Semicolons
    // before a value are skipped, and a key also matches at the end of a longer name.
    loose.cupsWidth = 7;
    loose.cupsHeight = 12;
    loose.totalBandNum = 9;
    BandInfo before_nul{};
    before_nul.cupsWidth = 8;
    // Keys missing from the text leave their fields at zero, so an empty text is a valid header.
    // The NUL row passes its length, 11 + 1 + 12 = 24 bytes, because a plain literal would stop at
    // the NUL before the parser saw it.
    const Case cases[] = {
        {"all keys", std::string(kHeader), true, full_info()},
        {"other order and extra keys",
         "foo=1;bandheight=64;nowBandPos=1;totalBandNum=5;marginY=6;marginX=5;dstHeight=310;"
         "dstWidth=210;resolution=600;cupsBytesPerLine=600;cupsHeight=300;cupsWidth=200;x=y",
         true, full_info()},
        {"marginX absent",
         "cupsWidth=200;cupsHeight=300;cupsBytesPerLine=600;resolution=600;dstWidth=210;"
         "dstHeight=310;marginY=6;totalBandNum=5;nowBandPos=1;bandheight=64",
         true, no_margin_x},
        {"empty value as last pair", "cupsHeight=300;cupsWidth=", false, {}},
        {"empty value before a pair takes the next pair's text", "cupsWidth=;cupsHeight=300", true,
         width_zero},
        {"key without '='", "cupsHeight;", false, {}},
        {"only ';' after '='", "bandheight=;;;", false, {}},
        {"resolution kept to 16 bits", "resolution=70000", true, resolution_cut},
        {"signs", "bandheight=-5;cupsWidth=-5", true, signs},
        {"blanks, trailing text, ';' runs, key inside a name",
         "cupsWidth= 7px;cupsHeight=;;12;xtotalBandNum=9", true, loose},
        {"text ends at NUL", std::string("cupsWidth=8\0cupsHeight=9", 24), true, before_nul},
        {"empty", "", true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<BandInfo> info = parse_band_header(c.text);
        // The assertion leaves the test on a mismatch, which keeps *info below from being read
        // when there is no value.
        ASSERT_EQ(info.has_value(), c.ok);
        if (c.ok) {
            EXPECT_TRUE(same(*info, c.want));
        }
    }
}

TEST(BandRasterBytes, RefusesUntrustworthyGeometry) {
    struct Case {
        const char* name;
        uint32_t width, bpl;
        int32_t total, pos, bandheight;
        int bytes;  // -1: refused
    };
    // Each refused row targets one rule. Three times 0x60000000 is 0x120000000, whose low 32 bits
    // equal the given 0x20000000, so the width test needs wider arithmetic. 65536 x 32768 is 2^31,
    // one more than INT_MAX, and 0x80000000 x 2 would wrap to 0.
    const Case cases[] = {
        {"valid", 200, 600, 5, 1, 64, 38400},
        {"padded lines", 200, 640, 5, 4, 64, 40960},
        {"bandheight 0", 200, 600, 5, 1, 0, -1},
        {"negative bandheight", 200, 600, 5, 1, -3, -1},
        {"line shorter than its pixels", 200, 599, 5, 1, 64, -1},
        {"3 x width past 32 bits", 0x60000000u, 0x20000000u, 5, 1, 1, -1},
        {"product above INT_MAX", 0, 65536, 5, 1, 32768, -1},
        {"product exactly INT_MAX", 0, INT_MAX, 5, 1, 1, INT_MAX},
        {"product wraps in 32 bits", 0, 0x80000000u, 5, 1, 2, -1},
        {"zero bytes per line", 0, 0, 5, 1, 10, -1},
        {"position at the band count", 200, 600, 5, 5, 64, -1},
        {"negative position", 200, 600, 5, -1, 64, -1},
        {"no bands", 200, 600, 0, 0, 64, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // cupsHeight stays 0 even in the accepted rows, so the page height plays no part in this
        // check.
        BandInfo info{};
        info.cupsWidth = c.width;
        info.cupsBytesPerLine = c.bpl;
        info.totalBandNum = c.total;
        info.nowBandPos = c.pos;
        info.bandheight = c.bandheight;
        const std::optional<int> bytes = band_raster_bytes(info);
        EXPECT_EQ(bytes.value_or(-1), c.bytes);
    }
}

TEST(BandRoute, ColorModeCodes) {
    struct Case {
        const char* value;
        int code;
    };
    for (const Case& c :
         {Case{"mono", 1}, Case{"MONO", 1}, Case{"color", 2}, Case{"Color", 2}, Case{"auto", 0},
          Case{"Auto", 0}, Case{"colour", 1}, Case{"", 1}, Case{nullptr, 1}}) {
        EXPECT_EQ(color_mode_code(c.value), c.code) << (c.value ? c.value : "(null)");
    }
}

TEST(BandRoute, FeedRotation) {
    struct Case {
        const char* page_size;
        const char* feed;
        long rotation;
    };
    // The page size is searched for as plain text, so A4 is found inside "LetterA4". Code 3 comes
    // back as 1, while 1, 2 and 7 come back unchanged. A missing number, a missing page size or a
    // null gives 0.
    const Case cases[] = {
        {"A5", "A5:3", 1},    {"A5", "A5:0", 0},       {"A4", "A5:3", 0},    {"A5", "A5:1", 1},
        {"A5", "A5:2", 2},    {"A4", "A5:3,A4:2", 2},  {"A5", "A5", 0},      {"A5", "A5:x", 0},
        {"A5", "A5:7", 7},    {"A4", "LetterA4:2", 2}, {nullptr, "A5:3", 0}, {"A5", nullptr, 0},
        {"A5", "A5,A4:3", 1},  // the first ':' after the occurrence, wherever it is
    };
    for (const Case& c : cases) {
        EXPECT_EQ(feed_rotation(c.page_size, c.feed), c.rotation)
            << (c.page_size ? c.page_size : "(null)") << " in " << (c.feed ? c.feed : "(null)");
    }
}

}  // namespace
