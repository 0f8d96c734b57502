// SPDX-License-Identifier: Apache-2.0
// Page accumulator: the four rotation modes against the placement table, round
// trips of turns, grey inspection, band counts, reused page memory and the
// refusal of bands and sizes that do not fit.
#include "page_acc.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "page_acc_grey.h"
#include "page_acc_memory.h"

namespace {

using Bytes = std::vector<unsigned char>;

// A page as sent: H lines of W pixels, each line padded to `stride` bytes.
struct Page {
    uint64_t height;
    uint64_t width;
    // Bytes from one line start to the next: at least width * 3, more when lines are padded, so
    // line offsets must come from this and not from width.
    uint64_t stride;
    Bytes bytes;
    // Nothing checks the range, so callers must keep x below width and y below height. With a
    // stride of 14, pixel (2, 1) starts at byte 14 + 6 = 20.
    const unsigned char* pixel(uint64_t x, uint64_t y) const {
        return bytes.data() + y * stride + x * 3;
    }
};

// The same seed gives the same page on each run, so a failure can be repeated. Padding is filled
// with random bytes too, so code that took padding for pixels would produce a mismatch. Height 10,
// width 4 and padding 2 give a stride of 14 and 140 bytes.
Page random_page(uint64_t height, uint64_t width, uint64_t padding, unsigned seed) {
    Page page{height, width, width * 3 + padding, Bytes((width * 3 + padding) * height)};
    std::mt19937 rng(seed);
    for (auto& b : page.bytes) b = static_cast<unsigned char>(rng());
    return page;
}

struct AccDeleter {
    // page_acc_free takes the address of the pointer and nulls it; here that is only this
    // parameter's copy, which is enough because unique_ptr drops its own pointer itself.
    void operator()(PageAccumulator* acc) const { page_acc_free(&acc); }
};
using AccPtr = std::unique_ptr<PageAccumulator, AccDeleter>;

// Shorthand for tests that care about pixels and not geometry: destination sizes and margins are
// 0, the band count is not asked for, and output bands are as high as input bands. The result is
// empty when creation is refused.
AccPtr make_acc(const Page& page, uint64_t band_height, uint32_t rotation,
                uint32_t auto_color = 0) {
    return AccPtr(page_acc_new(page.height, page.width, page.stride, band_height, rotation,
                               auto_color, 0, 0, 0, 0, nullptr, band_height));
}

// Sends every band of `page`; each band buffer holds exactly its own lines.
void put_all(PageAccumulator* acc, const Page& page, uint64_t band_height) {
    // k * band_height is the band's first line, so a short last band is still sent: 10 lines in
    // bands of 4 start at 0, 4 and 8 and hold 4, 4 and 2 lines.
    for (uint64_t k = 0; k * band_height < page.height; ++k) {
        const uint64_t lines = std::min(band_height, page.height - k * band_height);
        const unsigned char* start = page.bytes.data() + k * band_height * page.stride;
        // The copy has a heap block of its own, so a read past the band leaves the allocation,
        // where a memory checker can see it, instead of landing unnoticed in the next band's
        // lines.
        const Bytes band(start, start + lines * page.stride);
        // A failed ASSERT returns from this helper only; the calling test carries on.
        ASSERT_EQ(page_acc_put_band(acc, band.data(), band.size(), k), 0) << "band " << k;
    }
}

// The turned page as an unpadded page of its own.
Page take_page(PageAccumulator* acc) {
    // Only the four values used here are requested; get_page must accept null for each of the
    // others and still return 0.
    uint64_t h = 0, w = 0, bpl = 0, bytes = 0;
    unsigned char* pixels = nullptr;
    EXPECT_EQ(page_acc_get_page(acc, &h, &w, &bpl, nullptr, nullptr, &bytes, &pixels, nullptr,
                                nullptr, nullptr, nullptr, nullptr, nullptr),
              0);
    // These two checks establish that the turned page has no padding, which is what makes w * 3
    // its stride below.
    EXPECT_EQ(bpl, w * 3);
    EXPECT_EQ(bytes, h * w * 3);
    // The pixels are copied out so that the result does not depend on the accumulator, which
    // turn() frees as it returns.
    return {h, w, w * 3, Bytes(pixels, pixels + bytes)};
}

// Takes a page through the whole sequence of create, put every band, then get. The result is a
// Page again, so it can be fed into another turn.
Page turn(const Page& page, uint64_t band_height, uint32_t rotation) {
    AccPtr acc = make_acc(page, band_height, rotation);
    EXPECT_TRUE(acc);
    put_all(acc.get(), page, band_height);
    return take_page(acc.get());
}

// Where pixel (x, y) of an H x W page lands, straight from the rotation table.
void expected_place(uint32_t mode, uint64_t h, uint64_t w, uint64_t x, uint64_t y, uint64_t* col,
                    uint64_t* line) {
    switch (mode) {
        case 0:
            *col = x, *line = y;
            break;
        case 1:
            *col = h - 1 - y, *line = x;
            break;
        case 2:
            *col = w - 1 - x, *line = h - 1 - y;
            break;
        default:
            *col = y, *line = w - 1 - x;
            break;
    }
}

TEST(PageAcc, EveryModeFollowsThePlacementTable) {
    struct Case {
        uint64_t height, width, padding, band_height;
    };
    // Sizes that cross the 16-line and 256-column strips and the 8 x 8 blocks
    // of a quarter turn, with short last bands.
    const Case cases[] = {{10, 4, 0, 4}, {37, 300, 5, 20}, {33, 257, 1, 16},
                          {1, 1, 0, 1},  {5, 600, 2, 7},   {300, 203, 0, 128}};
    for (const Case& c : cases) {
        const Page page = random_page(c.height, c.width, c.padding, 7);
        for (uint32_t mode = 0; mode < 4; ++mode) {
            SCOPED_TRACE(testing::Message() << c.height << "x" << c.width << " mode " << mode);
            const Page out = turn(page, c.band_height, mode);
            const bool swap = mode == 1 || mode == 3;
            // The size must be right before any pixel is compared: the placements are computed for
            // this geometry, and pixel() would read outside a page of another shape.
            ASSERT_EQ(out.height, swap ? c.width : c.height);
            ASSERT_EQ(out.width, swap ? c.height : c.width);
            for (uint64_t y = 0; y < c.height; ++y) {
                for (uint64_t x = 0; x < c.width; ++x) {
                    uint64_t col = 0, line = 0;
                    expected_place(mode, c.height, c.width, x, y, &col, &line);
                    ASSERT_EQ(0, std::memcmp(out.pixel(col, line), page.pixel(x, y), 3))
                        << "x " << x << " y " << y;
                }
            }
        }
    }
}

TEST(PageAcc, TurnsComposeBackToThePage) {
    const Page page = random_page(45, 270, 0, 11);
    struct Case {
        const char* name;
        std::vector<uint32_t> modes;
    };
    // A mode counts quarter turns clockwise, so each list must add up to a multiple of 4 to
    // restore the page: 1+1+1+1 = 4, 3+3+3+3 = 12, 2+2 = 4, 1+3 = 4 and 1+1+2 = 4.
    const Case cases[] = {{"four clockwise", {1, 1, 1, 1}},
                          {"four anticlockwise", {3, 3, 3, 3}},
                          {"two half turns", {2, 2}},
                          {"clockwise then anticlockwise", {1, 3}},
                          {"two clockwise make a half turn back", {1, 1, 2}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Page p = page;
        // Bands of 13 divide neither side, so each turn ends in a short band: 45 lines leave 6 and
        // 270 lines leave 10.
        for (uint32_t mode : c.modes) p = turn(p, 13, mode);
        EXPECT_EQ(p.height, page.height);
        EXPECT_EQ(p.width, page.width);
        // Whole buffers can be compared because the source page was made without padding and
        // take_page() returns none either.
        EXPECT_TRUE(p.bytes == page.bytes);
    }
}

// These expectations are written out as plain numbers, so they do not depend on expected_place()
// being right.
TEST(PageAcc, KnownPlacements) {
    // 10 lines of 4 pixels, quarter turn clockwise: the first input line is the
    // rightmost column of a 10 x 4 page.
    Page page = random_page(10, 4, 0, 3);
    Page out = turn(page, 4, 1);
    ASSERT_EQ(out.width, 10u);
    ASSERT_EQ(out.height, 4u);
    for (uint64_t x = 0; x < 4; ++x)
        EXPECT_EQ(0, std::memcmp(out.pixel(9, x), page.pixel(x, 0), 3));

    // 8 lines in bands of 4, half turn: band 0 fills lines 4-7, band 1 lines 0-3.
    page = random_page(8, 3, 0, 4);
    out = turn(page, 4, 2);
    for (uint64_t y = 0; y < 8; ++y) {
        EXPECT_EQ(0, std::memcmp(out.pixel(0, 7 - y), page.pixel(2, y), 3)) << y;
    }
}

TEST(PageAcc, GetPageReportsTurnedGeometry) {
    struct Case {
        uint32_t rotation;
        // Here bands counts output bands of the turned page, rounded up: 10 lines in bands of 3
        // make 4, and 4 lines make 2.
        uint64_t h, w, bpl, bands;
        uint32_t dst_h, dst_w, mx, my;
    };
    // Created with height 10, width 4, dst 100 x 40, margins 7 / 9, out bands of 3.
    const Case cases[] = {{0, 10, 4, 12, 4, 100, 40, 7, 9},
                          {1, 4, 10, 30, 2, 40, 100, 9, 7},
                          {2, 10, 4, 12, 4, 100, 40, 7, 9},
                          {3, 4, 10, 30, 2, 40, 100, 9, 7}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rotation);
        uint64_t band_count = 0;
        // No band is put: the geometry follows from the creation arguments alone. A quarter turn
        // swaps the destination sizes and the margins along with height and width.
        AccPtr acc(page_acc_new(10, 4, 12, 4, c.rotation, 0, 100, 40, 7, 9, &band_count, 3));
        ASSERT_TRUE(acc);
        // This counts input bands, 10 lines in bands of 4, and so stays 3 whatever the rotation,
        // unlike the output band count checked below.
        EXPECT_EQ(band_count, 3u);
        // Left unset on purpose of the call filling them; the ASSERT on its result keeps them from
        // being read after a failure.
        uint64_t h, w, bpl, obh, obc, bytes;
        unsigned char* pixels = nullptr;
        uint32_t rot, mono, dh, dw, mx, my;
        ASSERT_EQ(page_acc_get_page(acc.get(), &h, &w, &bpl, &obh, &obc, &bytes, &pixels, &rot,
                                    &mono, &dh, &dw, &mx, &my),
                  0);
        EXPECT_EQ(h, c.h);
        EXPECT_EQ(w, c.w);
        EXPECT_EQ(bpl, c.bpl);
        EXPECT_EQ(obh, 3u);
        EXPECT_EQ(obc, c.bands);
        // A turn moves pixels without adding any: 10 lines of 12 bytes and 4 lines of 30 bytes are
        // both 120.
        EXPECT_EQ(bytes, 120u);
        EXPECT_NE(pixels, nullptr);
        EXPECT_EQ(rot, c.rotation);
        EXPECT_EQ(mono, 1u);  // as created: no band 0 yet
        EXPECT_EQ(dh, c.dst_h);
        EXPECT_EQ(dw, c.dst_w);
        EXPECT_EQ(mx, c.mx);
        EXPECT_EQ(my, c.my);
    }
}

// A partial last band counts as a whole one: 7016 lines fill 54 bands of 128, which is 6912 lines,
// and the 104 left over make band 55.
TEST(PageAcc, BandCountRoundsUp) {
    struct Case {
        uint64_t height, band_height, count;
    };
    for (const Case& c :
         {Case{10, 4, 3}, Case{8, 4, 2}, Case{1, 5, 1}, Case{5, 1, 5}, Case{7016, 128, 55}}) {
        uint64_t count = 0;
        AccPtr acc(page_acc_new(c.height, 2, 6, c.band_height, 0, 0, 0, 0, 0, 0, &count, 1));
        ASSERT_TRUE(acc);
        EXPECT_EQ(count, c.count) << c.height << "/" << c.band_height;
        EXPECT_EQ(acc->band_count, c.count);
    }
}

TEST(PageAcc, GreyInspection) {
    struct Case {
        const char* name;
        uint32_t auto_color;
        int colour_band;  // band holding one colour pixel, -1 none
        uint64_t colour_x, colour_line;
        int changed_byte;
        // Expected state once all bands are in: 1 when inspection found only grey, 2 once a colour
        // pixel was seen, 0 when nothing is inspected. A new accumulator also reads 1, so 0 shows
        // that putting bands changed it.
        uint32_t mono_state;
    };
    const Case cases[] = {
        {"all grey", 1, -1, 0, 0, 0, 1},
        {"first pixel, first byte differs", 1, 0, 0, 0, 0, 2},
        {"last pixel of a line, last byte", 1, 1, 69, 2, 2, 2},
        {"middle pixel in the last band", 1, 2, 33, 1, 1, 2},
        {"colour in band 0, grey after", 1, 0, 40, 3, 1, 2},
        {"no inspection", 0, 1, 5, 0, 0, 0},
        {"auto colour 2 inspects nothing", 2, -1, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // 10 lines of 70 pixels in bands of 4, grey values, colour padding.
        Page page = random_page(10, 70, 6, 5);
        for (uint64_t y = 0; y < 10; ++y) {
            for (uint64_t x = 0; x < 70; ++x) {
                unsigned char* p = page.bytes.data() + y * page.stride + x * 3;
                // Only the pixels become grey. The 6 padding bytes of each line stay random, so an
                // inspection that ran into them would report colour on a grey page.
                p[1] = p[2] = p[0];
            }
        }
        if (c.colour_band >= 0) {
            const uint64_t y = c.colour_band * 4 + c.colour_line;
            // Flipping the lowest bit makes the byte differ from its two neighbours by exactly 1,
            // the smallest difference that must count as colour.
            page.bytes[y * page.stride + c.colour_x * 3 + c.changed_byte] ^= 0x01;
        }
        AccPtr acc = make_acc(page, 4, 0, c.auto_color);
        put_all(acc.get(), page, 4);
        // Read after the last band, so colour found in band 0 must survive the grey bands that
        // follow it.
        EXPECT_EQ(acc->mono_state, c.mono_state);
    }
}

// Every length from 0 to 69 is tried with a single odd byte at every position, so a pixel missed
// at the start, the end or between groups of pixels shows up. An empty line counts as grey.
TEST(PixelsAllGrey, FindsAnyNonGreyPixelAtAnyLength) {
    for (size_t n = 0; n < 70; ++n) {
        Bytes line(n * 3, 0x80);
        ASSERT_TRUE(pixels_all_grey(line.data(), n)) << n;
        for (size_t x = 0; x < n; ++x) {
            for (int b = 0; b < 3; ++b) {
                line[x * 3 + b] = 0x81;
                ASSERT_FALSE(pixels_all_grey(line.data(), n)) << n << " " << x << " " << b;
                // Restored so that the next round again has just one differing byte.
                line[x * 3 + b] = 0x80;
            }
        }
        // Pixels may differ from each other and still be grey.
        for (size_t x = 0; x < n; ++x) line[x * 3] = line[x * 3 + 1] = line[x * 3 + 2] = x * 7;
        // The values x * 7 wrap in a byte from x = 37 on (259 becomes 3), which does no harm
        // because all three bytes of a pixel get the same value.
        ASSERT_TRUE(pixels_all_grey(line.data(), n)) << n;
    }
}

TEST(PageAcc, BandsNeverPutReadAsZeroAfterMemoryIsReused) {
    for (uint32_t mode = 0; mode < 4; ++mode) {
        SCOPED_TRACE(mode);
        Page full = random_page(10, 20, 0, 9);
        // With no zero byte in the first page, anything left over from it is distinguishable from
        // a cleared page.
        for (auto& b : full.bytes) b |= 1;  // no zero byte anywhere
        {
            // The inner scope frees this accumulator before the next one of the same size is made,
            // so that its page memory can be handed out again with the old pixels in it.
            AccPtr acc = make_acc(full, 4, mode);
            put_all(acc.get(), full, 4);
        }
        AccPtr acc = make_acc(full, 4, mode);
        const unsigned char* band1 = full.bytes.data() + 4 * full.stride;
        ASSERT_EQ(page_acc_put_band(acc.get(), band1, 4 * full.stride, 1), 0);
        const Page out = take_page(acc.get());
        for (uint64_t y = 0; y < 10; ++y) {
            for (uint64_t x = 0; x < 20; ++x) {
                uint64_t col = 0, line = 0;
                expected_place(mode, 10, 20, x, y, &col, &line);
                const unsigned char zero[3] = {0, 0, 0};
                const unsigned char* want = (y >= 4 && y < 8) ? full.pixel(x, y) : zero;
                ASSERT_EQ(0, std::memcmp(out.pixel(col, line), want, 3)) << x << "," << y;
            }
        }
    }
}

TEST(PageAcc, CreationRefusesBadSizes) {
    struct Case {
        const char* name;
        uint64_t h, w, bpl, bh;
        uint32_t rotation, auto_color;
        uint64_t obh;
        bool ok;
    };
    // The valid row uses the highest accepted rotation, 3, and auto colour, 2. In the width
    // overflow row, (2^63 - 1) * 3 wraps to 2^63 - 3, which would pass for a width that fits the
    // line, so the check must not rely on the wrapped product. The cap row is 2^20 lines of 3072
    // bytes, 3 GiB, which does not overflow and is refused for its size alone.
    const Case cases[] = {
        {"valid", 10, 4, 12, 4, 3, 2, 4, true},
        {"zero height", 0, 4, 12, 4, 0, 0, 4, false},
        {"zero width", 10, 0, 12, 4, 0, 0, 4, false},
        {"zero bytes per line", 10, 4, 0, 4, 0, 0, 4, false},
        {"zero band height", 10, 4, 12, 0, 0, 0, 4, false},
        {"zero output band height", 10, 4, 12, 4, 0, 0, 0, false},
        {"rotation 4", 10, 4, 12, 4, 4, 0, 4, false},
        {"auto colour 3", 10, 4, 12, 4, 0, 3, 4, false},
        {"line shorter than its pixels", 10, 4, 11, 4, 0, 0, 4, false},
        {"width x 3 overflows", 1, UINT64_MAX / 2, UINT64_MAX, 1, 0, 0, 1, false},
        {"page product overflows", UINT64_MAX / 4, 1ull << 40, 3ull << 40, 1, 0, 0, 1, false},
        {"page above the cap", 1ull << 20, 1ull << 10, 3ull << 10, 1, 0, 0, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A marker value: a refused creation must leave the caller's count as it was.
        uint64_t count = 12345;
        AccPtr acc(page_acc_new(c.h, c.w, c.bpl, c.bh, c.rotation, c.auto_color, 0, 0, 0, 0, &count,
                                c.obh));
        EXPECT_EQ(acc != nullptr, c.ok);
        if (!c.ok) {
            EXPECT_EQ(count, 12345u);
        }
    }
}

TEST(PageAcc, PutRefusesBadBandsAndCopiesNothing) {
    const Page page = random_page(10, 4, 2, 1);  // stride 14, bands of 4: 4, 4, 2 lines
    AccPtr acc = make_acc(page, 4, 1, 1);
    ASSERT_TRUE(acc);
    // Snapshot of the page before any put, to show that a refused band leaves every byte alone.
    Bytes before(acc->pixels, acc->pixels + acc->page_bytes);
    const unsigned char* band = page.bytes.data();
    struct Case {
        const char* name;
        PageAccumulator* acc;
        const unsigned char* band;
        uint64_t bytes;
        uint64_t index;
    };
    // A band needs its full strides except for the last line, which needs only its 12 pixel bytes.
    // Four lines take 3 * 14 + 12 = 54 bytes, so 53 is refused; the last band has two lines and
    // takes 14 + 12 = 26, so 25 is refused.
    const Case cases[] = {
        {"null accumulator", nullptr, band, 56, 0},
        {"null band", acc.get(), nullptr, 56, 0},
        {"index at band count", acc.get(), band, 56, 3},
        {"index far past", acc.get(), band, 56, UINT64_MAX},
        {"one byte short", acc.get(), band, 3 * 14 + 11, 0},
        {"last band one byte short", acc.get(), band, 14 + 11, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(page_acc_put_band(c.acc, c.band, c.bytes, c.index), -1);
        EXPECT_TRUE(Bytes(acc->pixels, acc->pixels + acc->page_bytes) == before);
        // Inspection is on for this accumulator, so a state still at 1 fits a refused band not
        // having been inspected.
        EXPECT_EQ(acc->mono_state, 1u);
    }
    // The last line needs its pixels only, not its padding.
    EXPECT_EQ(page_acc_put_band(acc.get(), band, 14 + 12, 2), 0);
    // The field is overwritten directly because creation would refuse this value. The band that
    // follows is complete and its index valid, so the rotation is the only ground for refusing it.
    acc->rotation = 5;
    EXPECT_EQ(page_acc_put_band(acc.get(), band, 56, 0), -1);

    EXPECT_EQ(page_acc_get_page(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr),
              -1);
    // Both forms of nothing are accepted: no pointer at all, and a pointer to a null accumulator.
    page_acc_free(nullptr);
    PageAccumulator* none = nullptr;
    page_acc_free(&none);
    // Ownership leaves the unique_ptr first; otherwise the accumulator would be freed a second
    // time at the end of the test.
    PageAccumulator* raw = acc.release();
    page_acc_free(&raw);
    EXPECT_EQ(raw, nullptr);
}

TEST(PageMemory, KeepsOneBufferAndLendsItOnce) {
    unsigned char* a = page_memory_acquire(1000);
    ASSERT_NE(a, nullptr);
    unsigned char* b = page_memory_acquire(1000);  // a is still lent: a buffer of its own
    ASSERT_NE(b, nullptr);
    EXPECT_NE(a, b);
    page_memory_release(b);
    page_memory_release(a);
    // b went back before a, and a is the buffer that comes out again; its 1000 bytes are enough
    // for 500.
    EXPECT_EQ(page_memory_acquire(500), a);  // smaller page reuses the kept buffer
    page_memory_release(a);
    // A size that cannot be had gives null, not an exception, so callers must test the result.
    EXPECT_EQ(page_memory_acquire(UINT64_MAX), nullptr);
    page_memory_release(nullptr);
    page_memory_trim();
}

}  // namespace
