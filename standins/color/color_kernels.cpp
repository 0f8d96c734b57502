// SPDX-License-Identifier: Apache-2.0
// Colour kernels. Built with -O3 (see CMakeLists.txt), which vectorises
// gray_to_k with SSE2; the RGB kernels are written out for SSSE3 and AVX2.
#include "color_kernels.h"

#include <algorithm>
#include <array>

#if defined(__x86_64__) && defined(__GNUC__)
// Converts lines of pixels: RGB to grey, RGB to four separate ink planes, and grey to its inverse.
// Each RGB conversion has a plain loop and, on x86-64, SSSE3 and AVX2 forms with the same
// arithmetic. The wider kernels take whole blocks and pass what remains down, from AVX2 to SSSE3
// to plain. rgb_kernel_sets lists the sets this processor can run, and the public RGB functions
// call the last of them through fastest().
#define ZU_X86_KERNELS 1
#include <immintrin.h>
#endif

namespace zu {
namespace {

void rgb_to_gray_plain(const uint8_t* rgb, uint8_t* gray, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        unsigned r = rgb[3 * i], g = rgb[3 * i + 1], b = rgb[3 * i + 2];
        // The weights add up to 256, so the shift divides by their sum, and 128 makes it round to
        // nearest. White gives 65280 + 128 = 65408, shifted to 255; pure red gives 19635 + 128 =
        // 19763, shifted to 77.
        gray[i] = static_cast<uint8_t>((77 * r + 150 * g + 29 * b + 128) >> 8);
    }
}

// The planes follow each other as K, Y, M, C, plane_stride bytes apart. The stride must be at
// least n or the planes overlap, and the last write falls at 3 * plane_stride + n - 1.
void rgb_to_kymc_plain(const uint8_t* rgb, uint8_t* planes, size_t n, size_t plane_stride) {
    uint8_t* k_plane = planes;
    uint8_t* y_plane = planes + plane_stride;
    uint8_t* m_plane = planes + 2 * plane_stride;
    uint8_t* c_plane = planes + 3 * plane_stride;
    for (size_t i = 0; i < n; ++i) {
        uint8_t c = static_cast<uint8_t>(255 - rgb[3 * i]);
        uint8_t m = static_cast<uint8_t>(255 - rgb[3 * i + 1]);
        uint8_t y = static_cast<uint8_t>(255 - rgb[3 * i + 2]);
        // The part common to all three inks moves to black, which leaves at least one of them at
        // 0. RGB 200, 100, 50 gives c 55, m 155, y 205; then k is 55 and c, m, y become 0, 100,
        // 150.
        uint8_t k = std::min(c, std::min(m, y));
        k_plane[i] = k;
        y_plane[i] = static_cast<uint8_t>(y - k);
        m_plane[i] = static_cast<uint8_t>(m - k);
        c_plane[i] = static_cast<uint8_t>(c - k);
    }
}

#ifdef ZU_X86_KERNELS

// Byte shuffles that gather one component of 16 RGB pixels from their three
// 16-byte thirds a, b, c (-1 clears the byte): component = a' | b' | c'.
struct ThirdMasks {
    int8_t a[16], b[16], c[16];
};
// Red sits at bytes 0, 3, 6 and so on up to 45 of the 48. Six fall in the first third; the next,
// byte 18, is index 2 of the second third, and byte 33 is index 1 of the last. Each third fills
// the places after those of the third before.
constexpr ThirdMasks kRed = {{0, 3, 6, 9, 12, 15, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1},
                             {-1, -1, -1, -1, -1, -1, 2, 5, 8, 11, 14, -1, -1, -1, -1, -1},
                             {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 1, 4, 7, 10, 13}};
// Green starts at byte 1, which splits the 16 values five, six, five.
constexpr ThirdMasks kGreen = {{1, 4, 7, 10, 13, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1},
                               {-1, -1, -1, -1, -1, 0, 3, 6, 9, 12, 15, -1, -1, -1, -1, -1},
                               {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 2, 5, 8, 11, 14}};
// Blue starts at byte 2 and splits five, five, six.
constexpr ThirdMasks kBlue = {{2, 5, 8, 11, 14, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1},
                              {-1, -1, -1, -1, -1, 1, 4, 7, 10, 13, -1, -1, -1, -1, -1, -1},
                              {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 0, 3, 6, 9, 12, 15}};

// --- SSSE3: 16 pixels a step ---

struct Rgb128 {
    __m128i r, g, b;
};

__attribute__((target("ssse3"))) inline __m128i mask128(const int8_t (&m)[16]) {
    // The mask arrays have no 16-byte alignment, hence the unaligned load.
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(m));
}

__attribute__((target("ssse3"))) inline __m128i gather128(__m128i a, __m128i b, __m128i c,
                                                          const ThirdMasks& m) {
    // For each output byte one mask holds an index and the other two clear it, so OR joins the
    // parts without mixing them.
    return _mm_or_si128(
        _mm_or_si128(_mm_shuffle_epi8(a, mask128(m.a)), _mm_shuffle_epi8(b, mask128(m.b))),
        _mm_shuffle_epi8(c, mask128(m.c)));
}

// Reads 48 bytes, so the caller must have 16 whole pixels left.
__attribute__((target("ssse3"))) inline Rgb128 load16(const uint8_t* rgb) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rgb));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rgb + 16));
    const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rgb + 32));
    return {gather128(a, b, c, kRed), gather128(a, b, c, kGreen), gather128(a, b, c, kBlue)};
}

// (77 R + 150 G + 29 B + 128) >> 8 of 8 pixels widened to 16 bits; the sum
// stays below 65536.
__attribute__((target("ssse3"))) inline __m128i luma8(__m128i r, __m128i g, __m128i b) {
    const __m128i sum =
        _mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(r, _mm_set1_epi16(77)),
                                    _mm_mullo_epi16(g, _mm_set1_epi16(150))),
                      _mm_add_epi16(_mm_mullo_epi16(b, _mm_set1_epi16(29)), _mm_set1_epi16(128)));
    // The shift has to be logical: sums from 32768 up have the top bit set, and an arithmetic
    // shift would make them negative, which the unsigned pack turns into 0.
    return _mm_srli_epi16(sum, 8);
}

__attribute__((target("ssse3"))) void rgb_to_gray_ssse3(const uint8_t* rgb, uint8_t* gray,
                                                        size_t n) {
    const __m128i zero = _mm_setzero_si128();
    size_t i = 0;
    for (; i + 16 <= n; i += 16) {
        const Rgb128 p = load16(rgb + 3 * i);
        // Interleaving with zero widens the bytes to 16 bits, pixels 0 to 7 here and 8 to 15
        // below.
        const __m128i lo = luma8(_mm_unpacklo_epi8(p.r, zero), _mm_unpacklo_epi8(p.g, zero),
                                 _mm_unpacklo_epi8(p.b, zero));
        const __m128i hi = luma8(_mm_unpackhi_epi8(p.r, zero), _mm_unpackhi_epi8(p.g, zero),
                                 _mm_unpackhi_epi8(p.b, zero));
        // Both halves hold values up to 255, so the saturating pack changes none of them.
        _mm_storeu_si128(reinterpret_cast<__m128i*>(gray + i), _mm_packus_epi16(lo, hi));
    }
    // At most 15 pixels remain: with n = 50, three rounds leave 2.
    rgb_to_gray_plain(rgb + 3 * i, gray + i, n - i);
}

__attribute__((target("ssse3"))) void rgb_to_kymc_ssse3(const uint8_t* rgb, uint8_t* planes,
                                                        size_t n, size_t plane_stride) {
    // All bits set; XOR with it gives 255 - v in every byte, so 200 becomes 55.
    const __m128i ones = _mm_set1_epi8(-1);
    size_t i = 0;
    for (; i + 16 <= n; i += 16) {
        const Rgb128 p = load16(rgb + 3 * i);
        const __m128i c = _mm_xor_si128(p.r, ones);
        const __m128i m = _mm_xor_si128(p.g, ones);
        const __m128i y = _mm_xor_si128(p.b, ones);
        // As the smallest of the three, k can be subtracted from each below without a byte
        // wrapping round.
        const __m128i k = _mm_min_epu8(c, _mm_min_epu8(m, y));
        uint8_t* at = planes + i;
        _mm_storeu_si128(reinterpret_cast<__m128i*>(at), k);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(at + plane_stride), _mm_sub_epi8(y, k));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(at + 2 * plane_stride), _mm_sub_epi8(m, k));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(at + 3 * plane_stride), _mm_sub_epi8(c, k));
    }
    // Only the start of the planes moves by i; the stride stays, so each plane carries on where
    // its blocks ended.
    rgb_to_kymc_plain(rgb + 3 * i, planes + i, n - i, plane_stride);
}

// --- AVX2: 32 pixels a step, 16 in each 128-bit lane ---

struct Rgb256 {
    __m256i r, g, b;
};

// The AVX2 byte shuffle picks only from its own 128-bit lane, so both lanes get the same 16
// indices.
__attribute__((target("avx2"))) inline __m256i mask256(const int8_t (&m)[16]) {
    return _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(m)));
}

__attribute__((target("avx2"))) inline __m256i gather256(__m256i a, __m256i b, __m256i c,
                                                         const ThirdMasks& m) {
    return _mm256_or_si256(
        _mm256_or_si256(_mm256_shuffle_epi8(a, mask256(m.a)), _mm256_shuffle_epi8(b, mask256(m.b))),
        _mm256_shuffle_epi8(c, mask256(m.c)));
}

// Pixels 0-15 in the low lanes, 16-31 in the high lanes.
__attribute__((target("avx2"))) inline __m256i lanes(const uint8_t* low, const uint8_t* high) {
    const __m128i l = _mm_loadu_si128(reinterpret_cast<const __m128i*>(low));
    const __m128i h = _mm_loadu_si128(reinterpret_cast<const __m128i*>(high));
    // The cast leaves the upper half undefined; the insert fills it.
    return _mm256_inserti128_si256(_mm256_castsi128_si256(l), h, 1);
}

// Each lane gets the same thirds as load16 would see: a holds bytes 0 to 15 and 48 to 63, and so
// on. Three plain 32-byte loads would put bytes 16 to 31 in a high lane, where the masks do not
// fit. Reads 96 bytes, so 32 pixels must be left.
__attribute__((target("avx2"))) inline Rgb256 load32(const uint8_t* rgb) {
    const __m256i a = lanes(rgb, rgb + 48);
    const __m256i b = lanes(rgb + 16, rgb + 64);
    const __m256i c = lanes(rgb + 32, rgb + 80);
    return {gather256(a, b, c, kRed), gather256(a, b, c, kGreen), gather256(a, b, c, kBlue)};
}

// The sum of luma8 on 16 pixels, with the same 65408 limit and the same need for a logical shift.
__attribute__((target("avx2"))) inline __m256i luma16(__m256i r, __m256i g, __m256i b) {
    const __m256i sum = _mm256_add_epi16(
        _mm256_add_epi16(_mm256_mullo_epi16(r, _mm256_set1_epi16(77)),
                         _mm256_mullo_epi16(g, _mm256_set1_epi16(150))),
        _mm256_add_epi16(_mm256_mullo_epi16(b, _mm256_set1_epi16(29)), _mm256_set1_epi16(128)));
    return _mm256_srli_epi16(sum, 8);
}

__attribute__((target("avx2"))) void rgb_to_gray_avx2(const uint8_t* rgb, uint8_t* gray, size_t n) {
    const __m256i zero = _mm256_setzero_si256();
    size_t i = 0;
    for (; i + 32 <= n; i += 32) {
        const Rgb256 p = load32(rgb + 3 * i);
        // Unpacking and packing work within lanes, so the pixel order holds.
        const __m256i lo = luma16(_mm256_unpacklo_epi8(p.r, zero), _mm256_unpacklo_epi8(p.g, zero),
                                  _mm256_unpacklo_epi8(p.b, zero));
        const __m256i hi = luma16(_mm256_unpackhi_epi8(p.r, zero), _mm256_unpackhi_epi8(p.g, zero),
                                  _mm256_unpackhi_epi8(p.b, zero));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(gray + i), _mm256_packus_epi16(lo, hi));
    }
    // Up to 31 pixels remain. For n = 63, AVX2 takes 32, SSSE3 takes 16 and the plain loop 15.
    rgb_to_gray_ssse3(rgb + 3 * i, gray + i, n - i);
}

__attribute__((target("avx2"))) void rgb_to_kymc_avx2(const uint8_t* rgb, uint8_t* planes, size_t n,
                                                      size_t plane_stride) {
    const __m256i ones = _mm256_set1_epi8(-1);
    size_t i = 0;
    for (; i + 32 <= n; i += 32) {
        const Rgb256 p = load32(rgb + 3 * i);
        const __m256i c = _mm256_xor_si256(p.r, ones);
        const __m256i m = _mm256_xor_si256(p.g, ones);
        const __m256i y = _mm256_xor_si256(p.b, ones);
        const __m256i k = _mm256_min_epu8(c, _mm256_min_epu8(m, y));
        uint8_t* at = planes + i;
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(at), k);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(at + plane_stride), _mm256_sub_epi8(y, k));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(at + 2 * plane_stride),
                            _mm256_sub_epi8(m, k));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(at + 3 * plane_stride),
                            _mm256_sub_epi8(c, k));
    }
    // The tail again keeps the stride and moves only the starting points.
    rgb_to_kymc_ssse3(rgb + 3 * i, planes + i, n - i, plane_stride);
}

#endif  // ZU_X86_KERNELS

// Room for all three sets; entries from count on hold null kernels and must not be called.
struct KernelSets {
    std::array<RgbKernelSet, 3> sets{};
    size_t count = 0;
};

KernelSets find_kernel_sets() {
    // The order matters: fastest() takes the last entry, so a new set belongs after the slower
    // ones, and the array must have room for it.
    KernelSets k;
    k.sets[k.count++] = {"plain", rgb_to_gray_plain, rgb_to_kymc_plain};
#ifdef ZU_X86_KERNELS
    // The AVX2 kernels finish their last pixels with the SSSE3 ones.
    if (__builtin_cpu_supports("ssse3")) {
        k.sets[k.count++] = {"ssse3", rgb_to_gray_ssse3, rgb_to_kymc_ssse3};
        if (__builtin_cpu_supports("avx2")) {
            k.sets[k.count++] = {"avx2", rgb_to_gray_avx2, rgb_to_kymc_avx2};
        }
    }
#endif
    return k;
}

const RgbKernelSet& fastest() {
    // back() needs a list that is not empty, which the plain set ensures. The choice is made on
    // the first call and kept.
    static const RgbKernelSet best = rgb_kernel_sets().back();
    return best;
}

}  // namespace

std::span<const RgbKernelSet> rgb_kernel_sets() {
    // Static because the returned span points into it. The language runs the initialisation once,
    // even when several threads arrive together.
    static const KernelSets k = find_kernel_sets();
    return {k.sets.data(), k.count};
}

void rgb_to_gray(const uint8_t* rgb, uint8_t* gray, size_t n) {
    fastest().rgb_to_gray(rgb, gray, n);
}

void rgb_to_kymc(const uint8_t* rgb, uint8_t* planes, size_t n, size_t plane_stride) {
    fastest().rgb_to_kymc(rgb, planes, n, plane_stride);
}

void gray_to_k(const uint8_t* gray, uint8_t* k, size_t n) {
    // White, 255, becomes 0, no black at all; 0 becomes full black, 255.
    for (size_t i = 0; i < n; ++i) k[i] = static_cast<uint8_t>(255 - gray[i]);
}

}  // namespace zu
