// SPDX-License-Identifier: Apache-2.0
// The colour library's processor-specific kernel sets give exactly the bytes
// of the plain loops, for every width (the vector steps' leftovers included),
// touch nothing past the pixels they are given, and stay within each plane.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "color_kernels.h"

namespace {

using zu::RgbKernelSet;

constexpr uint8_t kGuard = 0xA5;
constexpr size_t kGuardBytes = 64;

struct Input {
    std::string name;
    std::vector<uint8_t> rgb;
};

// Rows of RGB input: edges, random, and every R and G beside B's edge values.
std::vector<Input> inputs() {
    std::vector<Input> rows;
    rows.push_back({"black", std::vector<uint8_t>(3 * 300, 0)});
    rows.push_back({"white", std::vector<uint8_t>(3 * 300, 255)});
    std::vector<uint8_t> edges;
    for (uint8_t r : {0, 1, 127, 128, 254, 255}) {
        for (uint8_t g : {0, 1, 127, 128, 254, 255}) {
            for (uint8_t b : {0, 1, 127, 128, 254, 255}) edges.insert(edges.end(), {r, g, b});
        }
    }
    rows.push_back({"edge values", edges});
    std::mt19937 random(23);
    std::vector<uint8_t> noise(3 * 5000);
    for (uint8_t& v : noise) v = static_cast<uint8_t>(random());
    rows.push_back({"random", noise});
    std::vector<uint8_t> all;
    for (int b : {0, 1, 128, 255}) {
        for (int r = 0; r < 256; ++r) {
            for (int g = 0; g < 256; ++g) {
                all.insert(all.end(), {uint8_t(r), uint8_t(g), uint8_t(b)});
            }
        }
    }
    rows.push_back({"every R and G", all});
    return rows;
}

// Widths around the 16- and 32-pixel steps, and whole rows.
std::vector<size_t> widths(size_t pixels) {
    std::vector<size_t> out{0, 1, 2, 15, 16, 17, 31, 32, 33, 47, 48, 63, 64, 65, 95, 97};
    out.push_back(pixels);
    out.push_back(pixels - 1);
    return out;
}

std::vector<uint8_t> gray_of(void (*kernel)(const uint8_t*, uint8_t*, size_t),
                             const std::vector<uint8_t>& rgb, size_t n) {
    std::vector<uint8_t> out(n + kGuardBytes, kGuard);
    kernel(rgb.data(), out.data(), n);
    return out;
}

// Four planes with a guard gap after each plane's pixels.
std::vector<uint8_t> kymc_of(void (*kernel)(const uint8_t*, uint8_t*, size_t, size_t),
                             const std::vector<uint8_t>& rgb, size_t n) {
    const size_t stride = n + kGuardBytes;
    std::vector<uint8_t> out(4 * stride, kGuard);
    kernel(rgb.data(), out.data(), n, stride);
    return out;
}

TEST(ColorKernels, EverySetMatchesThePlainLoops) {
    const auto sets = zu::rgb_kernel_sets();
    ASSERT_GE(sets.size(), 1u);
    ASSERT_STREQ(sets[0].name, "plain");
    const RgbKernelSet& plain = sets[0];
    for (const Input& in : inputs()) {
        const size_t pixels = in.rgb.size() / 3;
        for (size_t n : widths(pixels)) {
            if (n > pixels) continue;
            const auto want_gray = gray_of(plain.rgb_to_gray, in.rgb, n);
            const auto want_kymc = kymc_of(plain.rgb_to_kymc, in.rgb, n);
            for (const RgbKernelSet& set : sets.subspan(1)) {
                SCOPED_TRACE(std::string(set.name) + ", " + in.name + ", " + std::to_string(n) +
                             " pixels");
                EXPECT_EQ(gray_of(set.rgb_to_gray, in.rgb, n), want_gray);
                EXPECT_EQ(kymc_of(set.rgb_to_kymc, in.rgb, n), want_kymc);
            }
        }
    }
}

// The plain loops themselves: the formulas the other sets are held to.
TEST(ColorKernels, PlainLoopsComputeLuminanceAndGreyReplacement) {
    const std::vector<uint8_t> rgb{255, 0, 0, 10, 200, 30, 255, 255, 255};
    const auto gray = gray_of(zu::rgb_kernel_sets()[0].rgb_to_gray, rgb, 3);
    EXPECT_EQ(gray[0], (77 * 255 + 128) >> 8);
    EXPECT_EQ(gray[1], (77 * 10 + 150 * 200 + 29 * 30 + 128) >> 8);
    EXPECT_EQ(gray[2], 255);
    EXPECT_EQ(gray[3], kGuard);
    const auto kymc = kymc_of(zu::rgb_kernel_sets()[0].rgb_to_kymc, rgb, 3);
    const size_t s = 3 + kGuardBytes;
    // Red: C 0, M 255, Y 255, K 0. (10, 200, 30): C 245, M 55, Y 225, K 55.
    EXPECT_EQ(std::vector<uint8_t>({kymc[0], kymc[s], kymc[2 * s], kymc[3 * s]}),
              std::vector<uint8_t>({0, 255, 255, 0}));
    EXPECT_EQ(std::vector<uint8_t>({kymc[1], kymc[s + 1], kymc[2 * s + 1], kymc[3 * s + 1]}),
              std::vector<uint8_t>({55, 170, 0, 190}));
    EXPECT_EQ(kymc[3], kGuard);
}

}  // namespace
