// SPDX-License-Identifier: Apache-2.0
// Ordered dither in three paths, each taking over where the previous one
// stops: AVX2 blocks when the processor has AVX2 (picked at run time, the
// build stays plain x86-64), SSE2 blocks (every x86-64), and a scalar loop
// for the end of a line and for other targets. All give the same bits.
#include "ordered_dither.h"

#include <algorithm>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define ZU_AVX2_PATH 1
#endif

namespace zu {

namespace {

using Matrix = std::array<std::array<uint8_t, 16>, 16>;

// Bayer matrix of order 16 (values 0..255), built by doubling from order 1.
constexpr Matrix make_bayer() {
    Matrix m{};
    for (int size = 1; size < 16; size *= 2)
        for (int y = size - 1; y >= 0; --y)
            for (int x = size - 1; x >= 0; --x) {
                int v = 4 * m[y][x];
                m[y][x] = static_cast<uint8_t>(v);
                m[y][x + size] = static_cast<uint8_t>(v + 2);
                m[y + size][x] = static_cast<uint8_t>(v + 3);
                m[y + size][x + size] = static_cast<uint8_t>(v + 1);
            }
    return m;
}

constexpr Matrix kBayer = make_bayer();

constexpr std::array<uint8_t, 256> make_bit_reverse() {
    std::array<uint8_t, 256> t{};
    for (int i = 0; i < 256; ++i) {
        int r = 0;
        for (int b = 0; b < 8; ++b)
            if (i & (1 << b)) r |= 0x80 >> b;
        t[i] = static_cast<uint8_t>(r);
    }
    return t;
}

constexpr std::array<uint8_t, 256> kBitReverse = make_bit_reverse();

}  // namespace

ThresholdRow threshold_row(int64_t y, int plane) {
    ThresholdRow row{};
    const auto& bayer = kBayer[static_cast<size_t>((y + 5 * plane) & 15)];
    for (size_t x = 0; x < 16; ++x)
        row[x] = static_cast<uint8_t>(bayer[(x + 3 * static_cast<size_t>(plane)) & 15] * 255 / 256);
    return row;
}

#ifdef ZU_AVX2_PATH
namespace {

bool have_avx2() {
    static const bool yes = [] {
        __builtin_cpu_init();  // safe to repeat; needed if called before constructors ran
        return __builtin_cpu_supports("avx2") != 0;
    }();
    return yes;
}

// Pixels reversed within each group of 8, so that movemask puts the first
// pixel of a group in the top bit of its byte.
__attribute__((target("avx2"))) inline __m256i reverse_groups_of_8(__m256i v) {
    const __m256i order = _mm256_setr_epi8(7, 6, 5, 4, 3, 2, 1, 0, 15, 14, 13, 12, 11, 10, 9, 8, 7,
                                           6, 5, 4, 3, 2, 1, 0, 15, 14, 13, 12, 11, 10, 9, 8);
    return _mm256_shuffle_epi8(v, order);
}

// 32 pixels a step; returns the pixels done.
__attribute__((target("avx2"))) size_t dither_1bit_avx2(const uint8_t* src, uint8_t* dst,
                                                        size_t width, const ThresholdRow& row) {
    const __m256i bias = _mm256_set1_epi8(static_cast<char>(0x80));
    const __m256i thr =
        _mm256_xor_si256(reverse_groups_of_8(_mm256_broadcastsi128_si256(
                             _mm_loadu_si128(reinterpret_cast<const __m128i*>(row.data())))),
                         bias);
    size_t x = 0;
    for (; x + 32 <= width; x += 32) {
        __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + x));
        v = _mm256_xor_si256(reverse_groups_of_8(v), bias);
        uint32_t bits = static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpgt_epi8(v, thr)));
        std::memcpy(dst + x / 8, &bits, 4);
    }
    return x;
}

}  // namespace
#endif

void dither_1bit(const uint8_t* src, uint8_t* dst, size_t width, const ThresholdRow& row) {
    size_t x = 0;
#ifdef ZU_AVX2_PATH
    if (have_avx2()) x = dither_1bit_avx2(src, dst, width, row);
#endif
#ifdef __SSE2__
    const __m128i bias = _mm_set1_epi8(static_cast<char>(0x80));
    const __m128i thr =
        _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(row.data())), bias);
    for (; x + 16 <= width; x += 16) {
        __m128i v = _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(src + x)), bias);
        unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpgt_epi8(v, thr)));
        dst[x / 8] = kBitReverse[mask & 0xFF];
        dst[x / 8 + 1] = kBitReverse[mask >> 8];
    }
#endif
    for (; x < width; x += 8) {
        unsigned byte = 0;
        for (size_t b = 0; b < 8 && x + b < width; ++b)
            if (src[x + b] > row[(x + b) & 15]) byte |= 0x80u >> b;
        dst[x / 8] = static_cast<uint8_t>(byte);
    }
}

namespace {

// Level k (1..3) is reached where 3 v + t >= 255 k, that is where v exceeds
// ceil((255 k - t) / 3) - 1; the number of such thresholds exceeded is the
// level min(3, (3 v + t) / 255).
std::array<ThresholdRow, 3> level_thresholds(const ThresholdRow& row) {
    std::array<ThresholdRow, 3> out{};
    for (unsigned k = 1; k <= 3; ++k)
        for (size_t x = 0; x < 16; ++x)
            out[k - 1][x] = static_cast<uint8_t>((255 * k - row[x] + 2) / 3 - 1);
    return out;
}

#ifdef ZU_AVX2_PATH
// 32 pixels folded four to a byte, each byte in the low byte of a 32-bit lane.
__attribute__((target("avx2"))) inline __m256i packed32(const uint8_t* p, const __m256i (&thr)[3],
                                                        __m256i bias, __m256i pair_weights,
                                                        __m256i quad_weights) {
    __m256i v = _mm256_xor_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)), bias);
    __m256i sum =
        _mm256_add_epi8(_mm256_add_epi8(_mm256_cmpgt_epi8(v, thr[0]), _mm256_cmpgt_epi8(v, thr[1])),
                        _mm256_cmpgt_epi8(v, thr[2]));
    __m256i levels = _mm256_sub_epi8(_mm256_setzero_si256(), sum);
    return _mm256_madd_epi16(_mm256_maddubs_epi16(levels, pair_weights), quad_weights);
}

// 128 pixels a step: levels by three compares, folded four to a byte by
// multiply-adds (4 L0 + L1, then 16 N0 + N1), packed, and the 32-bit groups
// put back in pixel order across the two 128-bit lanes; returns the pixels done.
__attribute__((target("avx2"))) size_t dither_2bit_avx2(const uint8_t* src, uint8_t* dst,
                                                        size_t width,
                                                        const std::array<ThresholdRow, 3>& level) {
    const __m256i bias = _mm256_set1_epi8(static_cast<char>(0x80));
    __m256i thr[3];
    for (size_t k = 0; k < 3; ++k)
        thr[k] = _mm256_xor_si256(_mm256_broadcastsi128_si256(_mm_loadu_si128(
                                      reinterpret_cast<const __m128i*>(level[k].data()))),
                                  bias);
    const __m256i pair_weights = _mm256_set1_epi16(0x0104);
    const __m256i quad_weights = _mm256_set1_epi32(0x00010010);
    const __m256i lane_order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
    size_t x = 0;
    for (; x + 128 <= width; x += 128) {
        __m256i a =
            _mm256_packs_epi32(packed32(src + x, thr, bias, pair_weights, quad_weights),
                               packed32(src + x + 32, thr, bias, pair_weights, quad_weights));
        __m256i b =
            _mm256_packs_epi32(packed32(src + x + 64, thr, bias, pair_weights, quad_weights),
                               packed32(src + x + 96, thr, bias, pair_weights, quad_weights));
        __m256i bytes = _mm256_permutevar8x32_epi32(_mm256_packus_epi16(a, b), lane_order);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + x / 4), bytes);
    }
    return x;
}
#endif

#ifdef __SSE2__
// Levels 0..3 of 16 samples, one per byte.
inline __m128i levels16(const uint8_t* src, const __m128i (&thr)[3], __m128i bias) {
    __m128i v = _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(src)), bias);
    __m128i sum = _mm_add_epi8(_mm_add_epi8(_mm_cmpgt_epi8(v, thr[0]), _mm_cmpgt_epi8(v, thr[1])),
                               _mm_cmpgt_epi8(v, thr[2]));
    return _mm_sub_epi8(_mm_setzero_si128(), sum);
}

// Folds 16 levels into four bytes, first pixel in the top bits, each in the
// low byte of a 32-bit lane: pairs within 16-bit lanes, then pairs of pairs.
inline __m128i fold16(__m128i levels) {
    __m128i pairs = _mm_or_si128(_mm_slli_epi16(levels, 2), _mm_srli_epi16(levels, 8));
    pairs = _mm_and_si128(pairs, _mm_set1_epi16(0xFF));
    __m128i quads = _mm_or_si128(_mm_slli_epi32(pairs, 4), _mm_srli_epi32(pairs, 16));
    return _mm_and_si128(quads, _mm_set1_epi32(0xFF));
}
#endif

}  // namespace

void dither_2bit(const uint8_t* src, uint8_t* dst, size_t width, const ThresholdRow& row) {
    const std::array<ThresholdRow, 3> level = level_thresholds(row);
    size_t x = 0;
#ifdef ZU_AVX2_PATH
    if (have_avx2()) x = dither_2bit_avx2(src, dst, width, level);
#endif
#ifdef __SSE2__
    const __m128i bias = _mm_set1_epi8(static_cast<char>(0x80));
    __m128i thr[3];
    for (size_t k = 0; k < 3; ++k)
        thr[k] =
            _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(level[k].data())), bias);
    for (; x + 16 <= width; x += 16) {
        __m128i q = fold16(levels16(src + x, thr, bias));
        q = _mm_packus_epi16(_mm_packs_epi32(q, q), q);
        int32_t four = _mm_cvtsi128_si32(q);
        std::memcpy(dst + x / 4, &four, 4);
    }
#endif
    for (; x < width; x += 4) {
        unsigned byte = 0;
        for (size_t p = 0; p < 4 && x + p < width; ++p) {
            const uint8_t v = src[x + p];
            const size_t i = (x + p) & 15;
            unsigned l = (v > level[0][i]) + (v > level[1][i]) + (v > level[2][i]);
            byte |= l << (6 - 2 * p);
        }
        dst[x / 4] = static_cast<uint8_t>(byte);
    }
}

}  // namespace zu
