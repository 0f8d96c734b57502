// SPDX-License-Identifier: Apache-2.0
// The stand-in colour library through its C calls: matching, conversion and
// halftoning on a few pixels, plane selection, handle kinds, the trace of an
// initialisation and injected failures.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <memory>
#include <vector>

#include "scoped_env.h"
#include "stub_test_support.h"
#include "temp_file.h"
#include "zutint.h"

using kvtest::ScopedEnv;
using kvtest::TempFile;

namespace {

// Drives the colour library through its three kinds of engine: matching works on RGB lines,
// conversion turns RGB or grey into ink planes, and halftoning packs a plane into one or two bits
// per pixel. Each test creates a handle, runs lines through it, compares exact bytes or an ink
// total, and passes the handle to the terminate call of its own kind. Output buffers are often
// prefilled with 0xEE, so a write beyond the expected bytes shows up. The last tests cover
// mismatched handles, the call trace, forced failures and refused calibration data.
constexpr MatchingRecord kRecord{1, 4, 1, 0, 6};

// One record serves for all three record arguments; the trace test passes differing ones where
// their order matters.
void* new_matching() {
    uint8_t shared[ZU_SHARED_BLOCK_SIZE] = {};
    return zucmsInitialize("dat", 2, 600, &kRecord, &kRecord, &kRecord, shared, 0x6000, "/d");
}

// The calibration pointer is null here, which the library accepts; a foreign block in that place
// is refused.
void* new_conversion(int mode_flags) {
    uint8_t shared[ZU_SHARED_BLOCK_SIZE] = {};
    return zuctInitialize2("dat", mode_flags, 0, 9, 0, 0, 0, 0xFFFF, nullptr, shared, 0x6000, "/d");
}

struct Pixel {
    size_t x;
    std::array<uint8_t, 3> rgb;
};

// Pixels placed at both ends of a line and in its middle, so that the
// vectorised body and the scalar remainder of each loop are both checked.
constexpr size_t kWidth = 100;
const Pixel kPixels[] = {
    {0, {255, 255, 255}}, {1, {0, 0, 0}},    {37, {255, 0, 0}},
    {64, {0, 255, 0}},    {98, {0, 0, 255}}, {99, {100, 150, 200}},
};

std::vector<uint8_t> rgb_line() {
    // The filler is mid grey, so pixels not listed in kPixels have a known result as well: R = G =
    // B = 128 gives luminance 128.
    std::vector<uint8_t> line(3 * kWidth, 128);
    for (const auto& p : kPixels) std::memcpy(&line[3 * p.x], p.rgb.data(), 3);
    return line;
}

}  // namespace

TEST(ColorMatching, ColourKeepsRgbAndMonoGivesLuminance) {
    void* h = new_matching();
    ASSERT_NE(h, nullptr);
    std::vector<uint8_t> src = rgb_line(), rgb(3 * kWidth), gray(kWidth);
    // The last argument selects the output: 0 writes three bytes per pixel, 3 writes one grey byte
    // per pixel.
    ASSERT_NE(zucmsMatchLine(h, src.data(), rgb.data(), kWidth, 2, 0), 0);
    EXPECT_EQ(rgb, src);
    ASSERT_NE(zucmsMatchLine(h, src.data(), gray.data(), kWidth, 2, 3), 0);
    // For (100, 150, 200) the sum is 7700 + 22500 + 5800 + 128 = 36128, and divided by 256 this
    // gives 141.
    const uint8_t expected[] = {255, 0, 77, 149, 29, 141};  // (77 R + 150 G + 29 B + 128) / 256
    for (size_t i = 0; i < std::size(kPixels); ++i)
        EXPECT_EQ(gray[kPixels[i].x], expected[i]) << "pixel " << kPixels[i].x;
    EXPECT_EQ(gray[50], 128);
    EXPECT_EQ(zucmsMatchLine(h, src.data(), gray.data(), kWidth, 1, 3), 0);  // not RGB input
    EXPECT_EQ(zucmsMatchLine(h, src.data(), gray.data(), 0, 2, 3), 0);
    // Success is 1 for this terminate call, while the conversion and halftone engines return 0.
    EXPECT_EQ(zucmsTerminate(h), 1);
}

TEST(ColorConversion, RgbToPlanesWithGreyComponentReplacement) {
    void* h = new_conversion(1);
    ASSERT_NE(h, nullptr);
    constexpr size_t kStride = 112;  // 100 rounded up to 16
    // The extra byte lies directly behind the fourth plane and must keep its 0xEE.
    std::vector<uint8_t> src = rgb_line(), out(4 * kStride + 1, 0xEE);
    ASSERT_NE(zuctConvertLine(h, src.data(), out.data(), kWidth, 0, 2, 0, kWidth), 0);
    struct Kymc {
        uint8_t k, y, m, c;
    };
    // Expected values follow from the inverted colours with their common part moved to K. For
    // (100, 150, 200), C, M and Y are 155, 105 and 55; the smallest, 55, becomes K and is
    // subtracted, leaving C 100, M 50 and Y 0.
    const Kymc expected[] = {{0, 0, 0, 0},     {255, 0, 0, 0},   {0, 255, 255, 0},
                             {0, 255, 0, 255}, {0, 0, 255, 255}, {55, 0, 50, 100}};
    for (size_t i = 0; i < std::size(kPixels); ++i) {
        size_t x = kPixels[i].x;
        EXPECT_EQ(out[x], expected[i].k) << "K at " << x;
        EXPECT_EQ(out[kStride + x], expected[i].y) << "Y at " << x;
        EXPECT_EQ(out[2 * kStride + x], expected[i].m) << "M at " << x;
        EXPECT_EQ(out[3 * kStride + x], expected[i].c) << "C at " << x;
    }
    EXPECT_EQ(out[kWidth], 0xEE) << "padding of the K plane is left alone";
    EXPECT_EQ(out[4 * kStride], 0xEE) << "nothing written past the C plane";

    // Grey becomes K by inversion, so 100 gives 155. The fourth byte of k shows that three pixels
    // write three bytes.
    std::vector<uint8_t> gray{0, 255, 100}, k(4, 0xEE);
    ASSERT_NE(zuctGrayToKLine(h, gray.data(), k.data(), 3, 2, 2, 0, 3), 0);
    EXPECT_EQ(k, (std::vector<uint8_t>{255, 0, 155, 0xEE}));
    EXPECT_EQ(zuctTerminate(h), 0);
}

TEST(ColorHalftone, DepthFollowsTheFlagsAndWritesOnlyTheLine) {
    // Flag 0x80 selects two bits per pixel, otherwise one. Width 21 at one bit leaves 21 - 16 = 5
    // bits in the third byte, hence 0xF8. At two bits it takes 42 bits, leaving 2 in the sixth
    // byte, hence 0xC0. Width 35 at two bits leaves 70 - 64 = 6, hence 0xFC.
    struct Row {
        int flags;
        int width;
        size_t bytes;  // packed line length
        uint8_t last;  // last byte at full ink: bits past the width stay 0
    } rows[] = {
        {0, 21, 3, 0xF8},
        {0x80, 21, 6, 0xC0},
        {0x200, 32, 4, 0xFF},
        {0x80 | 0x4000, 35, 9, 0xFC},
    };
    for (const auto& r : rows) {
        void* h = zuhtInitialize("dat", 1, 0, 9, r.flags, 0, r.width, 0x6000, "/d");
        ASSERT_NE(h, nullptr);
        // Input planes lie one after another, each rounded up to a multiple of 16 samples: width
        // 21 uses 32 and width 35 uses 48.
        size_t stride = (static_cast<size_t>(r.width) + 15) / 16 * 16;
        std::vector<uint8_t> full(4 * stride, 255), empty(4 * stride, 0);
        std::vector<uint8_t> out(r.bytes + 1, 0xEE);
        zuhtConvertLine(h, full.data(), out.data(), 0, 0, 2, 1, out.data());
        EXPECT_EQ(out[r.bytes - 1], r.last) << "flags " << r.flags;
        EXPECT_EQ(out[0], 0xFF) << "flags " << r.flags;
        EXPECT_EQ(out[r.bytes], 0xEE) << "flags " << r.flags;
        // The buffer still holds full ink from the first call, so zeros prove that a blank line is
        // written and not skipped.
        zuhtConvertLine(h, empty.data(), out.data(), 3, 7, 2, 4, out.data());
        EXPECT_EQ(std::count(out.begin(), out.begin() + r.bytes, 0), r.bytes) << r.flags;
        EXPECT_EQ(zuhtTerminate(h), 0);
    }
}

// Mid grey inks half the dots at one bit and averages level 1.5 at two bits
// over whole dither cells; the plane index picks K, Y, M or C from the line.
TEST(ColorHalftone, MidGreyDensityAndPlaneSelection) {
    constexpr int kW = 64;
    for (int flags : {0, 0x80}) {
        void* h = zuhtInitialize("dat", 1, 0, 9, flags, 0, kW, 0x6000, "/d");
        ASSERT_NE(h, nullptr);
        std::vector<uint8_t> line(4 * kW, 0);
        std::fill(line.begin() + 2 * kW, line.begin() + 3 * kW, 128);  // only M inked
        long ink = 0;
        // Sixteen rows cover one full vertical period of the dither pattern; fewer would not
        // average out to the expected density.
        for (int y = 0; y < 16; ++y) {
            for (int plane = 0; plane < 4; ++plane) {
                // Sized for two bits per pixel. At one bit half of the buffer stays zero and adds
                // nothing to the sum.
                std::vector<uint8_t> out(kW / 4, 0);
                zuhtConvertLine(h, line.data(), out.data(), plane, y, 2, plane + 1, out.data());
                long sum = 0;
                // Adds up the dot levels: single bits at depth one, pairs with values 0 to 3 at
                // depth two.
                for (uint8_t b : out)
                    for (int s = 0; s < 8; s += flags ? 2 : 1) sum += (b >> s) & (flags ? 3 : 1);
                if (plane == 2) {
                    ink += sum;
                } else {
                    EXPECT_EQ(sum, 0) << "plane " << plane;
                }
            }
        }
        // Ink per pixel: 128 / 255 of a dot, of the 1 or 3 levels a dot has.
        double expected = 16.0 * kW * (flags ? 3 : 1) * 128 / 255;
        EXPECT_NEAR(ink, expected, expected / 100) << "flags " << flags;
        zuhtTerminate(h);
    }
}

// The dither threshold of a pixel depends on its position modulo 16 only, so
// each 16-pixel chunk of a wide line must come out as a narrow engine gives
// it for the same samples. Lines narrower than 16 take the scalar path; the
// wide line (two 64-pixel blocks, one of 16, six pixels left) takes every path.
TEST(ColorHalftone, WideLineAgreesChunkByChunkWithNarrowLines) {
    constexpr int kW = 150;
    std::vector<uint8_t> line(160);  // whole chunks for the narrow lines
    // The factor 37 is odd, so the 160 samples are all different and a mixed-up position is likely
    // to show.
    for (size_t x = 0; x < line.size(); ++x) line[x] = static_cast<uint8_t>(x * 37 % 256);
    // Extracts one pixel, with the leftmost in the highest bits. For x = 5 at two bits, bit is 10,
    // so byte 1 is shifted right by 8 - 2 - 2 = 4 and masked with 3.
    auto level = [](const std::vector<uint8_t>& packed, size_t x, int bits) {
        size_t bit = x * bits;
        return (packed[bit / 8] >> (8 - bits - bit % 8)) & ((1 << bits) - 1);
    };
    for (int bits : {1, 2}) {
        const int flags = (bits == 2 ? 0x80 : 0) | 2;  // mono: one plane
        void* wide = zuhtInitialize("dat", 0, 0, 9, flags, 0, kW, 0x6000, "/d");
        ASSERT_NE(wide, nullptr);
        for (int y = 0; y < 3; ++y) {
            std::vector<uint8_t> out((kW * bits + 7) / 8);
            zuhtConvertLine(wide, line.data(), out.data(), 0, y, 2, 1, out.data());
            for (int x0 = 0; x0 < kW; x0 += 16) {
                // Capped at 15 to keep the narrow engine on the scalar path, so the sixteenth
                // pixel of a full chunk is not compared. The last chunk starts at 144 and has 6
                // pixels.
                const int n = std::min(15, kW - x0);
                void* narrow = zuhtInitialize("dat", 0, 0, 9, flags, 0, n, 0x6000, "/d");
                // Copies 16 samples even for the short last chunk, which is why line holds 160
                // samples and not 150.
                std::vector<uint8_t> chunk(line.begin() + x0, line.begin() + x0 + 16);
                std::vector<uint8_t> part(4);
                zuhtConvertLine(narrow, chunk.data(), part.data(), 0, y, 2, 1, part.data());
                for (int i = 0; i < n; ++i)
                    ASSERT_EQ(level(out, static_cast<size_t>(x0 + i), bits), level(part, i, bits))
                        << "bits " << bits << " y " << y << " x " << x0 + i;
                zuhtTerminate(narrow);
            }
        }
        zuhtTerminate(wide);
    }
}

TEST(ColorHalftone, MonoEngineReadsOnlyItsPlane) {
    // 0x82 combines two bits per pixel with mono, so 16 pixels fill exactly the 4 bytes of out.
    void* h = zuhtInitialize("dat", 0, 0, 9, 0x82, 0, 16, 0x6000, "/d");
    ASSERT_NE(h, nullptr);
    std::vector<uint8_t> line(16, 255), out(4, 0xEE);
    // Asking a mono engine for plane 1 returns 0 and must leave the output untouched; plane 0 then
    // works on the same handle.
    EXPECT_EQ(zuhtConvertLine(h, line.data(), out.data(), 1, 0, 2, 2, out.data()), 0);
    EXPECT_EQ(out, std::vector<uint8_t>(4, 0xEE));
    EXPECT_NE(zuhtConvertLine(h, line.data(), out.data(), 0, 0, 2, 1, out.data()), 0);
    EXPECT_EQ(out, std::vector<uint8_t>(4, 0xFF));
    zuhtTerminate(h);
}

TEST(ColorEngines, HandleOfAnotherKindIsRefused) {
    void* match = new_matching();
    void* convert = new_conversion(1);
    std::vector<uint8_t> src(3 * 16, 0), dst(4 * 16, 0);
    EXPECT_EQ(zuctConvertLine(match, src.data(), dst.data(), 16, 0, 2, 0, 16), 0);
    EXPECT_EQ(zucmsMatchLine(convert, src.data(), dst.data(), 16, 2, 0), 0);
    // The refused terminate call must leave the conversion handle alive, since the next line ends
    // it properly.
    EXPECT_NE(zucmsTerminate(convert), 1);
    EXPECT_EQ(zuctTerminate(convert), 0);
    EXPECT_EQ(zucmsTerminate(match), 1);
    EXPECT_EQ(zucmsTerminate(nullptr), 0);
}

TEST(ColorEngines, InitialisationsAreTracedWithTheMatchingRecords) {
    TempFile file;
    // Set before the first initialisation so that its line reaches the file.
    ScopedEnv trace("ZU_TRACE", file.path());
    // The first two records are equal and the third differs in several fields, including a
    // negative one that must be printed as -1.
    const MatchingRecord r1{1, 2, 1, 0, 4}, r2{1, 2, 1, 0, 4}, r3{0, 5, 1, 0, -1};
    uint8_t shared[ZU_SHARED_BLOCK_SIZE] = {};
    void* m = zucmsInitialize("Gen*KVCMCorrectGray", 2, 1200, &r1, &r2, &r3, shared, 0x6000,
                              "/usr/share/zutint");
    void* c = zuctInitialize2("Gen", 0x21, 0, 256, 0x282, 0x282, 0x282, 0xFFFF, nullptr, shared,
                              0x6000, "/usr/share/zutint");
    void* h = zuhtInitialize("Gen", 0x21, 0, 256, 0x282, 0, 4958, 0x6000, "/usr/share/zutint");
    std::vector<uint8_t> src(48), dst(48);
    zucmsMatchLine(m, src.data(), dst.data(), 16, 2, 0);  // per-line calls are not traced
    zuhtTerminate(h);
    zuctTerminate(c);
    zucmsTerminate(m);
    zuctFreeCalib(-1, nullptr);
    // Lines are expected in call order with tab-separated decimal numbers: 0x21 appears as 33,
    // 0x282 as 642 and 0x6000 as 24576. The shared block and the calibration pointer are left out
    // of the trace.
    EXPECT_EQ(
        file.lines(),
        (std::vector<std::string>{
            "zucmsInitialize\tGen*KVCMCorrectGray\t2\t1200\t1\t2\t1\t0\t4\t1\t2\t1\t0\t4\t0\t"
            "5\t1\t0\t-1\t24576\t/usr/share/zutint",
            "zuctInitialize2\tGen\t33\t0\t256\t642\t642\t642\t65535\t24576\t/usr/share/zutint",
            "zuhtInitialize\tGen\t33\t0\t256\t642\t0\t4958\t24576\t/usr/share/zutint",
            "zuhtTerminate", "zuctTerminate", "zucmsTerminate", "zuctFreeCalib\t-1"}));
}

TEST(ColorEngines, InjectedFailures) {
    // The checks are folded into a single exit status, which is the one result this test compares.
    int status = stubtest::run_child([] {
        // "@2" limits the failure to the second call, so the first and third matched lines must
        // succeed. A name without a number already fails on its first call here.
        ScopedEnv fail("ZU_FAIL", "zucmsMatchLine@2,zuhtInitialize,zucmsTerminate");
        void* m = new_matching();
        std::vector<uint8_t> src(48), dst(48);
        int ok = zucmsMatchLine(m, src.data(), dst.data(), 16, 2, 0) != 0;
        ok &= zucmsMatchLine(m, src.data(), dst.data(), 16, 2, 0) == 0;
        ok &= zucmsMatchLine(m, src.data(), dst.data(), 16, 2, 0) != 0;
        ok &= zuhtInitialize("dat", 1, 0, 9, 0, 0, 16, 0x6000, "/d") == nullptr;
        ok &= zucmsTerminate(m) != 1;
        return ok ? 0 : 1;
    });
    EXPECT_EQ(status, 0);
}

TEST(ColorEngines, ConversionRefusesForeignCalibrationData) {
    uint8_t shared[ZU_SHARED_BLOCK_SIZE] = {};
    // A zeroed block that the library did not produce must yield no handle, even though its
    // pointer is valid.
    uint64_t not_ours[4] = {};
    EXPECT_EQ(zuctInitialize2("dat", 1, 0, 9, 0, 0, 0, 0, not_ours, shared, 0x6000, "/d"), nullptr);
}
