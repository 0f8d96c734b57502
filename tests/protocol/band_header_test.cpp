// SPDX-License-Identifier: Apache-2.0
// The band header text: what the callers of kvrasterpdl write, how
// kvrasterpdl parses it, and which geometry it trusts to size a raster.
#include "band_header.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <string>

namespace {

// Checks the text form of BandInfo in both directions and the size calculation built on it. Writer
// output is compared with literal strings and fed back to the parser, the parser also gets
// irregular text, and band_raster_bytes gets geometry that must be accepted or refused. The tables
// share full_info() and this string, which describe the same band and must be changed together.
constexpr std::string_view kHeader =
    "cupsWidth=200;cupsHeight=300;cupsBytesPerLine=600;resolution=600;dstWidth=210;"
    "dstHeight=310;marginX=5;marginY=6;totalBandNum=5;nowBandPos=1;bandheight=64";

BandInfo full_info() {
    // The members are given in struct order, which differs from the text: resolution comes last
    // here but fourth in kHeader.
    return BandInfo{200, 300, 600, 210, 310, 5, 6, 5, 1, 64, 600};
}

bool same(const BandInfo& a, const BandInfo& b) {
    return a.cupsWidth == b.cupsWidth && a.cupsHeight == b.cupsHeight &&
           a.cupsBytesPerLine == b.cupsBytesPerLine && a.dstWidth == b.dstWidth &&
           a.dstHeight == b.dstHeight && a.marginX == b.marginX && a.marginY == b.marginY &&
           a.totalBandNum == b.totalBandNum && a.nowBandPos == b.nowBandPos &&
           a.bandheight == b.bandheight && a.resolution == b.resolution;
}

// The text every caller sends, byte for byte, and back through the parser:
// whatever a caller can put in a BandInfo, kvrasterpdl reads back unchanged.
TEST(BandHeaderText, WritesTheKeysInOrderAndParsesBack) {
    EXPECT_EQ(band_header_text(full_info()), kHeader);
    // Extreme values show that the unsigned fields survive above INT32_MAX and that the signed
    // ones keep their minus sign.
    BandInfo extremes{};
    extremes.cupsWidth = extremes.cupsHeight = extremes.cupsBytesPerLine = UINT32_MAX;
    extremes.dstWidth = extremes.dstHeight = extremes.marginX = extremes.marginY = UINT32_MAX;
    extremes.totalBandNum = INT32_MAX;
    extremes.nowBandPos = INT32_MIN;
    extremes.bandheight = -1;
    extremes.resolution = UINT16_MAX;
    for (const BandInfo& info : {full_info(), BandInfo{}, extremes}) {
        const std::string text = band_header_text(info);
        SCOPED_TRACE(text);
        const std::optional<BandInfo> back = parse_band_header(text);
        // Must be an ASSERT, since the next check dereferences the result.
        ASSERT_TRUE(back.has_value());
        EXPECT_TRUE(same(*back, info));
    }
}

// A page's first band: RGB lines, the page as its own destination, the band
// count rounded up so the last band holds what remains.
TEST(PageBandHeader, FirstBandOfAPage) {
    struct Case {
        uint32_t width, height, band_lines;
        std::string text;
    };
    // The band count is the height divided by the band lines, rounded up: 10 lines in bands of 4
    // give 3, 8 lines give exactly 2, and a single line in bands of 128 still gives 1.
    // cupsBytesPerLine is three times the width.
    const Case cases[] = {
        {4, 10, 4,
         "cupsWidth=4;cupsHeight=10;cupsBytesPerLine=12;resolution=300;dstWidth=4;dstHeight=10;"
         "marginX=0;marginY=0;totalBandNum=3;nowBandPos=0;bandheight=0"},
        {4, 8, 4,
         "cupsWidth=4;cupsHeight=8;cupsBytesPerLine=12;resolution=300;dstWidth=4;dstHeight=8;"
         "marginX=0;marginY=0;totalBandNum=2;nowBandPos=0;bandheight=0"},
        {1, 1, 128,
         "cupsWidth=1;cupsHeight=1;cupsBytesPerLine=3;resolution=300;dstWidth=1;dstHeight=1;"
         "marginX=0;marginY=0;totalBandNum=1;nowBandPos=0;bandheight=0"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(band_header_text(page_band_header(c.width, c.height, 300, c.band_lines)), c.text);
    }
}

TEST(ParseBandHeader, Cases) {
    struct Case {
        const char* name;
        std::string text;
        bool ok;
        BandInfo want;
    };
    // A missing key is no error; its field reads as 0.
    BandInfo no_margin_x = full_info();
    no_margin_x.marginX = 0;
    // In "cupsWidth=;cupsHeight=300" the value search skips the ';' and lands on "cupsHeight=300",
    // which converts to 0. The height is still found by its own key and reads 300.
    BandInfo width_zero{};
    width_zero.cupsHeight = 300;
    // 70000 does not fit in 16 bits, so 70000 - 65536 = 4464 remains.
    BandInfo resolution_cut{};
    resolution_cut.resolution = 4464;
    BandInfo signs{};
    signs.bandheight = -5;
    signs.cupsWidth = 4294967291u;  // strtoul of "-5", narrowed
    // Three tolerances in one text: " 7px" reads as 7, the ';' run before 12 is skipped, and
    // totalBandNum is found inside "xtotalBandNum".
    BandInfo loose{};
    loose.cupsWidth = 7;
    loose.cupsHeight = 12;
    loose.totalBandNum = 9;
    // The explicit length 24 in its table row keeps the NUL and the text behind it in the string.
    // cupsHeight must stay 0, because parsing ends at the NUL.
    BandInfo before_nul{};
    before_nul.cupsWidth = 8;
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
        ASSERT_EQ(info.has_value(), c.ok);
        // Refused texts yield no BandInfo, so their empty want value is never compared.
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
    // Accepted geometry gives cupsBytesPerLine times bandheight, such as 600 * 64 = 38400. The
    // wide row needs 64-bit arithmetic: 3 * 0x60000000 is 0x120000000, whose low 32 bits equal the
    // given line length. Likewise 0x80000000 * 2 would wrap to 0. Rows with width 0 satisfy the
    // line length check, so the product decides. 65536 * 32768 is one more than INT_MAX.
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
        // Fields not set here stay 0, so the result is shown to need neither the page height nor
        // the destination size.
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

}  // namespace
