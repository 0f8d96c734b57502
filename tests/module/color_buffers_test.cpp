// SPDX-License-Identifier: Apache-2.0
// The band buffer cache: large blocks come back cleared for the next band,
// buffers of any origin can be released, and nothing is lost when more blocks
// are out than the cache keeps (LeakSanitizer checks the last in CI).
#include "color_buffers.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr uint64_t kLarge = 1 << 20;

bool all_equal(const unsigned char* p, uint64_t n, unsigned char v) {
    for (uint64_t i = 0; i < n; ++i)
        if (p[i] != v) return false;
    return true;
}

TEST(BandBuffers, ALargeBlockComesBackClearedOrFilledForTheNextBand) {
    unsigned char* first = band_buffer_zeroed(kLarge);
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(all_equal(first, kLarge, 0));
    std::memset(first, 0xAB, kLarge);
    band_buffer_release(first);

    unsigned char* again = band_buffer_cleared(kLarge - 100, 1000);
    EXPECT_EQ(again, first);
    EXPECT_TRUE(all_equal(again, 1000, 0));
    std::memset(again, 0xCD, kLarge);
    band_buffer_release(again);

    unsigned char* filled = band_buffer_filled(kLarge, 0x11);
    EXPECT_EQ(filled, first);
    EXPECT_TRUE(all_equal(filled, kLarge, 0x11));
    band_buffer_release(filled);
    band_buffers_trim();
}

TEST(BandBuffers, MuchSmallerRequestsDoNotTakeALargeBlock) {
    unsigned char* large = band_buffer_zeroed(4 * kLarge);
    band_buffer_release(large);
    unsigned char* small = band_buffer_zeroed(kLarge);
    EXPECT_NE(small, large);
    band_buffer_release(small);
    band_buffers_trim();
}

TEST(BandBuffers, ForeignAndUncachedBuffersAreFreed) {
    band_buffer_release(static_cast<unsigned char*>(std::malloc(kLarge)));
    band_buffer_release(static_cast<unsigned char*>(std::malloc(10)));
    band_buffer_release(nullptr);
    std::vector<unsigned char*> out;
    for (int i = 0; i < 20; ++i) out.push_back(band_buffer_zeroed(kLarge + uint64_t(i) * 4096));
    for (unsigned char* p : out) {
        ASSERT_NE(p, nullptr);
        band_buffer_release(p);
    }
    band_buffers_trim();
}

TEST(BandBuffers, SizesOutsideTheRangeAreRefused) {
    EXPECT_EQ(band_buffer_zeroed(0), nullptr);
    EXPECT_EQ(band_buffer_filled(kMaxBandBufferBytes + 1, 0xFF), nullptr);
}

}  // namespace
