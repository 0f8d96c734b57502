// SPDX-License-Identifier: Apache-2.0
// Streaming box downscale: block means with rounding, partial edge blocks,
// and rows that appear only when their block is complete.
#include "box_downscale.h"

#include <gtest/gtest.h>

#include <vector>

namespace kvpreview {
namespace {

using Bytes = std::vector<uint8_t>;

// Feeds `lines` and collects every output row.
std::vector<Bytes> shrink(uint32_t width, uint32_t height, unsigned factor,
                          const std::vector<Bytes>& lines) {
    BoxDownscaler d(width, height, factor);
    std::vector<Bytes> rows;
    for (const Bytes& line : lines)
        if (d.add_line(line)) rows.emplace_back(d.row().begin(), d.row().end());
    return rows;
}

// A grey line of the given values (R = G = B).
Bytes grey(std::initializer_list<uint8_t> values) {
    Bytes out;
    for (uint8_t v : values) out.insert(out.end(), {v, v, v});
    return out;
}

TEST(BoxDownscale, MeansOfBlocksWithPartialEdges) {
    struct Row {
        const char* name;
        uint32_t width, height;
        unsigned factor;
        std::vector<Bytes> lines;
        std::vector<Bytes> rows;
    } rows[] = {
        {"factor 1 copies", 2, 2, 1, {grey({1, 2}), grey({3, 4})}, {grey({1, 2}), grey({3, 4})}},
        // 5 x 3 by 2: blocks of 4, 2 (right edge), 2 (bottom), 1 (corner).
        {"partial edges",
         5,
         3,
         2,
         {grey({0, 10, 20, 30, 100}), grey({2, 12, 22, 32, 100}), grey({255, 0, 1, 2, 9})},
         {grey({6, 26, 100}), grey({128, 2, 9})}},
        {"factor above the page: one pixel",
         2,
         2,
         8,
         {grey({0, 255}), grey({255, 255})},
         {grey({191})}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(shrink(r.width, r.height, r.factor, r.lines), r.rows);
    }
}

TEST(BoxDownscale, ChannelsStaySeparate) {
    std::vector<Bytes> lines = {{255, 0, 10, 0, 255, 20}, {255, 0, 30, 0, 255, 40}};
    EXPECT_EQ(shrink(2, 2, 2, lines), std::vector<Bytes>{Bytes({128, 128, 25})});
}

TEST(BoxDownscale, SizesAndRefusedLines) {
    BoxDownscaler d(4961, 7016, 4);
    EXPECT_EQ(d.out_width(), 1241u);
    EXPECT_EQ(d.out_height(), 1754u);
    BoxDownscaler small(3, 1, 2);
    EXPECT_FALSE(small.add_line(Bytes(8, 0)));  // shorter than 3 pixels
    EXPECT_TRUE(small.add_line(Bytes(9, 0)));   // the page's only line ends the block
    EXPECT_FALSE(small.add_line(Bytes(9, 0)));  // past the height
}

}  // namespace
}  // namespace kvpreview
