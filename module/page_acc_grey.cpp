// SPDX-License-Identifier: Apache-2.0
// SSE2 (part of every x86-64) compares each byte with its right neighbour,
// sixteen pixels (48 bytes) at a time; a portable loop handles the rest.
#include "page_acc_grey.h"

#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

bool grey_tail(const unsigned char* p, size_t pixels) {
    unsigned diff = 0;
    for (size_t i = 0; i < pixels; ++i, p += 3) diff |= (p[0] ^ p[1]) | (p[1] ^ p[2]);
    return diff == 0;
}

#if defined(__SSE2__)
// Byte i of a 48-byte group must equal byte i + 1 unless i is the last byte of
// a pixel (i mod 3 == 2); these lanes are forced to "equal" before the check.
__m128i ignore_mask(int chunk) {
    char lanes[16];
    for (int i = 0; i < 16; ++i) lanes[i] = (chunk * 16 + i) % 3 == 2 ? char(0xFF) : char(0);
    return _mm_setr_epi8(lanes[0], lanes[1], lanes[2], lanes[3], lanes[4], lanes[5], lanes[6],
                         lanes[7], lanes[8], lanes[9], lanes[10], lanes[11], lanes[12], lanes[13],
                         lanes[14], lanes[15]);
}
#endif

}  // namespace

bool pixels_all_grey(const unsigned char* line, size_t pixels) {
    size_t done = 0;
#if defined(__SSE2__)
    const __m128i k0 = ignore_mask(0);
    const __m128i k1 = ignore_mask(1);
    const __m128i k2 = ignore_mask(2);
    // The shifted loads read one byte past the group: stop one pixel early.
    const size_t groups = pixels > 0 ? (pixels - 1) / 16 : 0;
    const __m128i all = _mm_set1_epi8(static_cast<char>(0xFF));
    __m128i ok = all;
    for (size_t g = 0; g < groups; ++g) {
        const unsigned char* p = line + g * 48;
        auto eq = [p](int off) {
            const auto* a = reinterpret_cast<const __m128i*>(p + off);
            const auto* b = reinterpret_cast<const __m128i*>(p + off + 1);
            return _mm_cmpeq_epi8(_mm_loadu_si128(a), _mm_loadu_si128(b));
        };
        ok = _mm_and_si128(ok, _mm_or_si128(eq(0), k0));
        ok = _mm_and_si128(ok, _mm_or_si128(eq(16), k1));
        ok = _mm_and_si128(ok, _mm_or_si128(eq(32), k2));
        if ((g & 63) == 63 && _mm_movemask_epi8(ok) != 0xFFFF) return false;
    }
    if (_mm_movemask_epi8(ok) != 0xFFFF) return false;
    done = groups * 16;
#endif
    return grey_tail(line + done * 3, pixels - done);
}
