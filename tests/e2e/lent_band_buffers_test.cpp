// SPDX-License-Identifier: Apache-2.0
// Band buffers lent to a pipe come back only once the pipe can no longer hold
// any of their pages: a pipe's worth of bytes has gone in after them.
#include "lent_band_buffers.h"

#include <gtest/gtest.h>

namespace {

constexpr size_t kPipe = 1 << 20;

TEST(LentBandBuffers, BandsLargerThanThePipeTakeTurns) {
    LentBandBuffers buffers(kPipe);
    unsigned char* previous = nullptr;
    for (int band = 0; band < 5; ++band) {
        unsigned char* b = buffers.next(2 * kPipe);
        ASSERT_NE(b, nullptr) << band;
        EXPECT_NE(b, previous) << band;
        buffers.lent(2 * kPipe);
        previous = b;
    }
}

TEST(LentBandBuffers, ABufferWaitsUntilAPipesWorthHasFollowedIt) {
    LentBandBuffers buffers(kPipe);
    const size_t small = 100 * 1024;
    unsigned char* first = buffers.next(small);
    ASSERT_NE(first, nullptr);
    buffers.lent(small);
    ASSERT_NE(buffers.next(small), nullptr);  // never lent: free
    buffers.lent(small);
    EXPECT_EQ(buffers.next(small), nullptr) << "only 100 KiB followed the first";
    // Copies go into the same pipe and push its pages out as well.
    buffers.copied(kPipe - small - 1);
    EXPECT_EQ(buffers.next(small), nullptr) << "one byte short";
    buffers.copied(1);
    EXPECT_EQ(buffers.next(small), first);
}

}  // namespace
