// SPDX-License-Identifier: Apache-2.0
// The colour-mode and feed-direction look-ups that choose a band's way.
#include "band_route.h"

#include <gtest/gtest.h>

namespace {

// Each row goes straight into color_mode_code or feed_rotation and is compared with a fixed
// number. Letter case does not matter for the colour mode, and unknown, empty or null values give
// the same code as mono. Null inputs are printed as "(null)" on a failure.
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
    // The rotation is the number after the first ':' behind the page size, with 3 turned into 1:
    // "A5:3" gives 1, "A5:x" gives 0.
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
