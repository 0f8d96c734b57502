// SPDX-License-Identifier: Apache-2.0
// Ink coverage summed over lines, for ink and light colour models.
#include "ink_coverage.h"
#include "page_size_caps.h"

#include <gtest/gtest.h>

#include <vector>

namespace kvpreview {
namespace {

using Bytes = std::vector<uint8_t>;

TEST(InkCoverage, SumsInkOverLinesPerColorant) {
    struct Row {
        const char* name;
        ColorModel model;
        uint32_t width;
        std::vector<Bytes> lines;
        const char* summary;
    } rows[] = {
        {"K: a full and an empty line", ColorModel::kBlack, 2, {{255, 255}, {0, 0}}, "K=50.00%"},
        {"W: white is no ink, 85 is two thirds", ColorModel::kLight, 2, {{255, 85}}, "K=33.33%"},
        {"RGB: red implies magenta and yellow",
         ColorModel::kRgb,
         1,
         {{255, 0, 0}},
         "C=0.00% M=100.00% Y=100.00%"},
        {"CMYK: per colorant",
         ColorModel::kCmyk,
         2,
         {{255, 0, 0, 0, 0, 0, 85, 255}},
         "C=50.00% M=0.00% Y=16.67% K=50.00%"},
        {"no lines", ColorModel::kCmy, 3, {}, "C=0.00% M=0.00% Y=0.00%"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        InkCoverage cov(r.model);
        for (const Bytes& line : r.lines) ASSERT_TRUE(cov.add_line(r.width, line));
        EXPECT_EQ(cov.summary(), r.summary);
    }
}

TEST(InkCoverage, ShortLineCountsNothing) {
    InkCoverage cov(ColorModel::kCmyk);
    ASSERT_TRUE(cov.add_line(1, Bytes{0, 0, 0, 0}));
    EXPECT_FALSE(cov.add_line(2, Bytes{255, 255, 255, 255, 255, 255, 255}));
    EXPECT_EQ(cov.percent(0), 0.0);
    EXPECT_EQ(cov.percent(4), 0.0);  // no such colorant
}

// A page at the size caps: 64-bit sums keep the exact share.
TEST(InkCoverage, LargePageDoesNotOverflow) {
    InkCoverage cov(ColorModel::kBlack);
    Bytes line(kMaxRasterPageWidth, 255);
    // 17 full lines hold more ink than 32 bits count.
    for (int i = 0; i < 17; ++i) cov.add_line(kMaxRasterPageWidth, line);
    cov.add_line(kMaxRasterPageWidth, Bytes(kMaxRasterPageWidth, 0));
    EXPECT_NEAR(cov.percent(0), 100.0 * 17 / 18, 1e-9);
}

}  // namespace
}  // namespace kvpreview
