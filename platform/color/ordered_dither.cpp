// Ordered dither with SSE2 where the compiler has it (every x86-64) and a
// scalar path for the rest of a line and for other targets.
#include "ordered_dither.h"

#include <algorithm>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace zu {

namespace {

using Matrix = std::array<std::array<uint8_t, 16>, 16>;

// Bayer matrix of order 16 (values 0..255), built by doubling from order 1.
constexpr Matrix make_bayer() {
    // Each pass turns a square of `size` into one of twice the side. Order 2 is 0 2 / 3 1; in the
    // next pass its cell 3 becomes 12, 14, 15 and 13 in the four quadrants. The last pass peaks at
    // 4 * 63 + 3 = 255, which still fits a byte.
    Matrix m{};
    for (int size = 1; size < 16; size *= 2)
        for (int y = size - 1; y >= 0; --y)
            for (int x = size - 1; x >= 0; --x) {
                // Read before the next line overwrites the same cell; all four quadrants derive
                // from the old value.
                int v = 4 * m[y][x];
                m[y][x] = static_cast<uint8_t>(v);
                m[y][x + size] = static_cast<uint8_t>(v + 2);
                m[y + size][x] = static_cast<uint8_t>(v + 3);
                m[y + size][x + size] = static_cast<uint8_t>(v + 1);
            }
    return m;
}

constexpr Matrix kBayer = make_bayer();

// Mirrors the bits of a byte, so 0x01 becomes 0x80. The SSE2 mask has its first pixel in bit 0,
// while the output has it in the top bit.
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

// Sample 128 gives 384: threshold 125 yields level 1 and threshold 126 yields level 2. The cap at
// 3 matters only for 255 with threshold 255, where the quotient would be 4.
inline unsigned level_2bit(uint8_t sample, uint8_t threshold) {
    return std::min(3u, (3u * sample + threshold) / 255u);
}

}  // namespace

ThresholdRow threshold_row(int64_t y, int plane) {
    ThresholdRow row{};
    const auto& bayer = kBayer[static_cast<size_t>((y + 5 * plane) & 15)];
    // Scaling caps thresholds at 254. With the strict comparison in dither_1bit, sample 255 then
    // sets its dot at every position and sample 0 at none.
    for (size_t x = 0; x < 16; ++x)
        row[x] = static_cast<uint8_t>(bayer[(x + 3 * static_cast<size_t>(plane)) & 15] * 255 / 256);
    return row;
}

void dither_1bit(const uint8_t* src, uint8_t* dst, size_t width, const ThresholdRow& row) {
    size_t x = 0;
#ifdef __SSE2__
    // SSE2 compares bytes only as signed. Flipping the top bit of both sides keeps the unsigned
    // order: 200 and 100 become 72 and -28.
    const __m128i bias = _mm_set1_epi8(static_cast<char>(0x80));
    const __m128i thr =
        _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(row.data())), bias);
    // x advances in whole sixteens, so the threshold row loaded once stays aligned with x & 15, as
    // the scalar loop needs.
    for (; x + 16 <= width; x += 16) {
        __m128i v = _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(src + x)), bias);
        unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpgt_epi8(v, thr)));
        dst[x / 8] = kBitReverse[mask & 0xFF];
        dst[x / 8 + 1] = kBitReverse[mask >> 8];
    }
#endif
    // Finishes the line, or does all of it without SSE2. A width of 20 leaves four pixels here;
    // they fill the top half of the third byte and the rest stays 0.
    for (; x < width; x += 8) {
        unsigned byte = 0;
        for (size_t b = 0; b < 8 && x + b < width; ++b)
            if (src[x + b] > row[(x + b) & 15]) byte |= 0x80u >> b;
        dst[x / 8] = static_cast<uint8_t>(byte);
    }
}

void dither_2bit(const uint8_t* src, uint8_t* dst, size_t width, const ThresholdRow& row) {
    size_t x = 0;
#ifdef __SSE2__
    const __m128i zero = _mm_setzero_si128();
    const __m128i one = _mm_set1_epi16(1);
    const __m128i three = _mm_set1_epi16(3);
    const __m128i low_byte = _mm_set1_epi32(0xFF);
    const __m128i t = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row.data()));
    const __m128i t_lo = _mm_unpacklo_epi8(t, zero);
    const __m128i t_hi = _mm_unpackhi_epi8(t, zero);
    // Level of eight 16-bit samples: min(3, (3 v + t) / 255), the division
    // done as (x + 1 + (x >> 8)) >> 8, exact for x below 65535.
    auto levels = [&](__m128i v, __m128i thr) {
        // Peaks at 3 * 255 + 255 = 1020, well inside 16 bits and the exact range of the division.
        // A sum of 509 gives 1 and 510 gives 2.
        __m128i sum = _mm_add_epi16(_mm_add_epi16(v, _mm_add_epi16(v, v)), thr);
        __m128i q =
            _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(sum, one), _mm_srli_epi16(sum, 8)), 8);
        return _mm_min_epi16(q, three);
    };
    for (; x + 16 <= width; x += 16) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + x));
        __m128i lv = _mm_packus_epi16(levels(_mm_unpacklo_epi8(v, zero), t_lo),
                                      levels(_mm_unpackhi_epi8(v, zero), t_hi));
        // Four levels per 32-bit lane, first pixel in the low byte, folded
        // into one byte with the first pixel in its top two bits.
        __m128i packed = _mm_or_si128(_mm_or_si128(_mm_slli_epi32(lv, 6), _mm_srli_epi32(lv, 4)),
                                      _mm_or_si128(_mm_srli_epi32(lv, 14), _mm_srli_epi32(lv, 24)));
        // The shifts also leave copies of other pixels above bit 7. They must go before the signed
        // pack, which would saturate on them. Levels 3, 0, 1, 2 leave 0xC6.
        packed = _mm_and_si128(packed, low_byte);
        packed = _mm_packs_epi32(packed, packed);
        packed = _mm_packus_epi16(packed, packed);
        int32_t four = _mm_cvtsi128_si32(packed);
        // Stores sixteen pixels as four bytes; memcpy puts no alignment demand on `dst`.
        std::memcpy(dst + x / 4, &four, 4);
    }
#endif
    // Same level formula as the vector path, so a pixel's result does not depend on which loop
    // handles it. Unused low bits of a last partial byte are 0.
    for (; x < width; x += 4) {
        unsigned byte = 0;
        for (size_t p = 0; p < 4 && x + p < width; ++p)
            byte |= level_2bit(src[x + p], row[(x + p) & 15]) << (6 - 2 * p);
        dst[x / 4] = static_cast<uint8_t>(byte);
    }
}

}  // namespace zu
