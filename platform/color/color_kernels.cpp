// SPDX-License-Identifier: Apache-2.0
// Colour kernels. Built with -O3 (see CMakeLists.txt); the RGB kernels get an
// AVX2 clone as well, picked at load time, since SSE2 lacks the byte shuffles
// that de-interleave three-byte pixels cheaply.
#include "color_kernels.h"

#include <algorithm>

#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#define ZU_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define ZU_CLONES
#endif

namespace zu {

ZU_CLONES void rgb_to_gray(const uint8_t* rgb, uint8_t* gray, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        unsigned r = rgb[3 * i], g = rgb[3 * i + 1], b = rgb[3 * i + 2];
        gray[i] = static_cast<uint8_t>((77 * r + 150 * g + 29 * b + 128) >> 8);
    }
}

ZU_CLONES void rgb_to_kymc(const uint8_t* rgb, uint8_t* planes, size_t n, size_t plane_stride) {
    uint8_t* k_plane = planes;
    uint8_t* y_plane = planes + plane_stride;
    uint8_t* m_plane = planes + 2 * plane_stride;
    uint8_t* c_plane = planes + 3 * plane_stride;
    for (size_t i = 0; i < n; ++i) {
        uint8_t c = static_cast<uint8_t>(255 - rgb[3 * i]);
        uint8_t m = static_cast<uint8_t>(255 - rgb[3 * i + 1]);
        uint8_t y = static_cast<uint8_t>(255 - rgb[3 * i + 2]);
        uint8_t k = std::min(c, std::min(m, y));
        k_plane[i] = k;
        y_plane[i] = static_cast<uint8_t>(y - k);
        m_plane[i] = static_cast<uint8_t>(m - k);
        c_plane[i] = static_cast<uint8_t>(c - k);
    }
}

void gray_to_k(const uint8_t* gray, uint8_t* k, size_t n) {
    for (size_t i = 0; i < n; ++i) k[i] = static_cast<uint8_t>(255 - gray[i]);
}

}  // namespace zu
