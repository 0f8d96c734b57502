// SPDX-License-Identifier: Apache-2.0
#include "grey_widen.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

// Widens grey pixels to RGB by writing each byte three times. widen_grey chooses the SSSE3 loop
// where the processor has it and this plain loop elsewhere; the SSSE3 loop also leaves its last
// pixels to this one.
void widen_grey_plain(const unsigned char* grey, unsigned char* rgb, size_t pixels) {
    for (size_t i = 0; i < pixels; ++i, rgb += 3) rgb[0] = rgb[1] = rgb[2] = grey[i];
}

#if defined(__x86_64__)
namespace {

// 16 grey bytes make 48 RGB bytes: three shuffles of the same 16 bytes. About
// ten times the plain loop, which the compiler does not vectorise.
__attribute__((target("ssse3"))) void widen_grey_ssse3(const unsigned char* grey,
                                                       unsigned char* rgb, size_t pixels) {
    // Each number is the grey byte copied to that place. Byte 5 crosses a boundary, with one copy
    // here and two in the second vector; byte 10 has two there and one in the third.
    const __m128i first = _mm_setr_epi8(0, 0, 0, 1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4, 5);
    const __m128i second = _mm_setr_epi8(5, 5, 6, 6, 6, 7, 7, 7, 8, 8, 8, 9, 9, 9, 10, 10);
    const __m128i third =
        _mm_setr_epi8(10, 11, 11, 11, 12, 12, 12, 13, 13, 13, 14, 14, 14, 15, 15, 15);
    size_t i = 0;
    // Only whole groups of 16 are taken, so no load or store passes the buffer ends: 40 pixels
    // make two rounds and leave 8.
    for (; i + 16 <= pixels; i += 16, rgb += 48) {
        const __m128i g = _mm_loadu_si128(reinterpret_cast<const __m128i*>(grey + i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(rgb), _mm_shuffle_epi8(g, first));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(rgb + 16), _mm_shuffle_epi8(g, second));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(rgb + 32), _mm_shuffle_epi8(g, third));
    }
    widen_grey_plain(grey + i, rgb, pixels - i);
}

}  // namespace
#endif

void widen_grey(const unsigned char* grey, unsigned char* rgb, size_t pixels) {
#if defined(__x86_64__)
    // Asked on the first call only.
    static const bool ssse3 = __builtin_cpu_supports("ssse3");
    if (ssse3) {
        widen_grey_ssse3(grey, rgb, pixels);
        return;
    }
#endif
    widen_grey_plain(grey, rgb, pixels);
}
