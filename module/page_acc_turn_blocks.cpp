// SPDX-License-Identifier: Apache-2.0
// Pixel by pixel, a quarter turn costs a few instructions per 3-byte pixel
// for strided loads, shifts and partial stores; in registers, 64 pixels take
// 16 loads, one 8 x 8 transpose of 32-bit lanes and 16 stores. Only this file
// is built for AVX2, and only when the processor has it does anybody call in.
#include "page_acc_turn_blocks.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>

#define KV_TURN_BLOCKS 1
#define KV_AVX2 __attribute__((target("avx2")))
#endif

#ifdef KV_TURN_BLOCKS

namespace {

constexpr uint64_t kBlock = 8;
constexpr uint64_t kStripLines = 2 * kBlock;

// 8 pixels (24 bytes at `p`) as 8 lanes of 32 bits.
KV_AVX2 inline __m256i load_pixels(const unsigned char* p) {
    const __m128i lo = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i hi = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + 16));
    const __m128i upper = _mm_alignr_epi8(hi, lo, 12);  // bytes 12 .. 23 first
    const __m256i widen = _mm256_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1, 0,
                                           1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
    return _mm256_shuffle_epi8(_mm256_set_m128i(upper, lo), widen);
}

// The 8 pixels of `v` as 24 bytes at `p`.
KV_AVX2 inline void store_pixels(unsigned char* p, __m256i v) {
    const __m256i narrow = _mm256_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1,
                                            0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
    const __m256i packed = _mm256_shuffle_epi8(v, narrow);
    const __m128i first = _mm256_castsi256_si128(packed);
    const __m128i second = _mm256_extracti128_si256(packed, 1);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p),
                     _mm_or_si128(first, _mm_slli_si128(second, 12)));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(p + 16), _mm_srli_si128(second, 4));
}

// Rows r[0..7] become columns r[0..7].
KV_AVX2 inline void transpose(__m256i r[kBlock]) {
    const __m256i t0 = _mm256_unpacklo_epi32(r[0], r[1]), t1 = _mm256_unpackhi_epi32(r[0], r[1]);
    const __m256i t2 = _mm256_unpacklo_epi32(r[2], r[3]), t3 = _mm256_unpackhi_epi32(r[2], r[3]);
    const __m256i t4 = _mm256_unpacklo_epi32(r[4], r[5]), t5 = _mm256_unpackhi_epi32(r[4], r[5]);
    const __m256i t6 = _mm256_unpacklo_epi32(r[6], r[7]), t7 = _mm256_unpackhi_epi32(r[6], r[7]);
    const __m256i u0 = _mm256_unpacklo_epi64(t0, t2), u1 = _mm256_unpackhi_epi64(t0, t2);
    const __m256i u2 = _mm256_unpacklo_epi64(t1, t3), u3 = _mm256_unpackhi_epi64(t1, t3);
    const __m256i u4 = _mm256_unpacklo_epi64(t4, t6), u5 = _mm256_unpackhi_epi64(t4, t6);
    const __m256i u6 = _mm256_unpacklo_epi64(t5, t7), u7 = _mm256_unpackhi_epi64(t5, t7);
    r[0] = _mm256_permute2x128_si256(u0, u4, 0x20);
    r[1] = _mm256_permute2x128_si256(u1, u5, 0x20);
    r[2] = _mm256_permute2x128_si256(u2, u6, 0x20);
    r[3] = _mm256_permute2x128_si256(u3, u7, 0x20);
    r[4] = _mm256_permute2x128_si256(u0, u4, 0x31);
    r[5] = _mm256_permute2x128_si256(u1, u5, 0x31);
    r[6] = _mm256_permute2x128_si256(u2, u6, 0x31);
    r[7] = _mm256_permute2x128_si256(u3, u7, 0x31);
}

// One block: source lines first_row .. first_row+7 of the strip, columns
// x .. x+7. Clockwise the block's lines are read bottom up, so that each
// turned run comes out left to right.
template <bool kClockwise>
KV_AVX2 void turn_block(const TurnGeometry& g, const unsigned char* src, uint64_t first_row,
                        uint64_t x, unsigned char* dst_first, int64_t dst_step) {
    __m256i r[kBlock];
    for (uint64_t k = 0; k < kBlock; ++k) {
        const uint64_t row = kClockwise ? first_row + kBlock - 1 - k : first_row + k;
        r[k] = load_pixels(src + row * g.src_line_bytes + x * 3);
    }
    transpose(r);
    for (uint64_t c = 0; c < kBlock; ++c)
        store_pixels(dst_first + static_cast<int64_t>(c) * dst_step, r[c]);
}

// Columns x0 .. x1-1 of a strip of 16 lines in blocks: each group of 8
// columns becomes a run of 16 pixels on each of 8 turned lines.
template <bool kClockwise>
KV_AVX2 void turn_strip(const TurnGeometry& g, const unsigned char* src, uint64_t first_line,
                        uint64_t x0, uint64_t x1, unsigned char* page) {
    // Clockwise, strip line j lands in turned column base + 15 - j of turned
    // line x; anticlockwise in column base + j of turned line W-1-x.
    const uint64_t base = kClockwise ? g.height - first_line - kStripLines : first_line;
    const auto step = static_cast<int64_t>(g.turned_line_bytes);
    for (uint64_t x = x0; x < x1; x += kBlock) {
        const uint64_t line = kClockwise ? x : g.width - 1 - x;
        unsigned char* first = page + line * g.turned_line_bytes;
        for (uint64_t half = 0; half < 2; ++half) {
            const uint64_t col = kClockwise ? base + kBlock - half * kBlock : base + half * kBlock;
            turn_block<kClockwise>(g, src, half * kBlock, x, first + col * 3,
                                   kClockwise ? step : -step);
        }
    }
}

}  // namespace

bool turn_blocks_available() {
    static const bool available = __builtin_cpu_supports("avx2");
    return available;
}

void turn_strip_blocks(const TurnGeometry& geo, const unsigned char* src, uint64_t first_line,
                       uint64_t x0, uint64_t x1, unsigned char* page) {
    if (geo.rotation == 1) {
        turn_strip<true>(geo, src, first_line, x0, x1, page);
    } else if (geo.rotation == 3) {
        turn_strip<false>(geo, src, first_line, x0, x1, page);
    }
}

#else

bool turn_blocks_available() {
    return false;
}

void turn_strip_blocks(const TurnGeometry&, const unsigned char*, uint64_t, uint64_t, uint64_t,
                       unsigned char*) {}

#endif
