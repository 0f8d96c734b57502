// SPDX-License-Identifier: Apache-2.0
// Widening grey bands to RGB: every byte three times, at every length (the
// shuffled blocks of 16 pixels and the pixels after the last block).
#include "grey_widen.h"

#include <vector>

#include <gtest/gtest.h>

TEST(GreyWiden, EveryGreyByteBecomesThreeEqualBytes) {
    for (size_t pixels :
         {size_t{0}, size_t{1}, size_t{15}, size_t{16}, size_t{17}, size_t{33}, size_t{4958 * 3}}) {
        std::vector<unsigned char> grey(pixels);
        for (size_t i = 0; i < pixels; ++i) grey[i] = static_cast<unsigned char>(i * 37 + i / 7);
        // One byte more than needed on each side: nothing is written past it.
        std::vector<unsigned char> rgb(3 * pixels + 1, 0xA5), plain(3 * pixels + 1, 0xA5);
        widen_grey(grey.data(), rgb.data(), pixels);
        widen_grey_plain(grey.data(), plain.data(), pixels);
        EXPECT_EQ(rgb, plain) << pixels << " pixels";
        for (size_t i = 0; i < pixels; ++i) {
            ASSERT_EQ(plain[3 * i], grey[i]);
            ASSERT_EQ(plain[3 * i + 1], grey[i]);
            ASSERT_EQ(plain[3 * i + 2], grey[i]);
        }
        EXPECT_EQ(rgb.back(), 0xA5) << pixels << " pixels";
    }
}
