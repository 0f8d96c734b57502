// SPDX-License-Identifier: Apache-2.0
// Quarter turns walk the band in strips of 16 lines by 256 columns, column
// blocks outermost: the strip's source stays in cache while each column becomes
// 16 contiguous pixels of one turned line, and a block's turned runs lie side by
// side. Measured faster here than square tiles, other strip sizes or lines
// outermost. Where AVX2 is there, whole strips go in blocks of 8 x 8 pixels
// (page_acc_turn_blocks.h) and only the columns left over pixel by pixel.
#include "page_acc_turn.h"

#include <algorithm>
#include <cstring>

#include "page_acc_turn_blocks.h"

namespace {

constexpr uint64_t kStripLines = 16;
constexpr uint64_t kStripColumns = 256;

inline void copy_pixel(unsigned char* dst, const unsigned char* src) {
    std::memcpy(dst, src, 3);
}

// Mode 0: lines keep their place.
void place_straight(const TurnGeometry& g, const unsigned char* band, uint64_t y0, uint64_t lines,
                    unsigned char* page) {
    for (uint64_t j = 0; j < lines; ++j) {
        std::memcpy(page + (y0 + j) * g.turned_line_bytes, band + j * g.src_line_bytes,
                    g.width * 3);
    }
}

// Mode 2: line y goes to line H-1-y, pixel x to column W-1-x.
void place_half_turn(const TurnGeometry& g, const unsigned char* band, uint64_t y0, uint64_t lines,
                     unsigned char* page) {
    for (uint64_t j = 0; j < lines; ++j) {
        const unsigned char* src = band + j * g.src_line_bytes;
        unsigned char* dst = page + (g.height - 1 - (y0 + j)) * g.turned_line_bytes + g.width * 3;
        for (uint64_t x = 0; x < g.width; ++x) {
            dst -= 3;
            copy_pixel(dst, src + x * 3);
        }
    }
}

// The pixels of one source column become a run of one turned line. Two pixels
// move as one 8-byte store whose last 2 bytes the next pair overwrites; the
// run's last pair or pixel is stored at its exact size, and the source's last
// column is read 3 bytes at a time, so nothing outside the run or band is touched.
template <bool kClockwise, uint64_t kFixed>
inline void turn_column(const unsigned char* s, uint64_t stride, uint64_t rows, bool last_column,
                        unsigned char* dst) {
    const uint64_t n = kFixed != 0 ? kFixed : rows;
    if (last_column) {
        for (uint64_t j = 0; j < n; ++j) {
            std::memcpy(dst + j * 3, s + (kClockwise ? n - 1 - j : j) * stride, 3);
        }
        return;
    }
    auto load = [&](uint64_t j) {
        uint32_t v;
        std::memcpy(&v, s + (kClockwise ? n - 1 - j : j) * stride, 4);
        return static_cast<uint64_t>(v & 0xFFFFFFu);
    };
    uint64_t j = 0;
    for (; j + 2 < n; j += 2) {
        const uint64_t two = load(j) | load(j + 1) << 24;
        std::memcpy(dst + j * 3, &two, 8);
    }
    if (j + 2 == n) {
        const uint64_t two = load(j) | load(j + 1) << 24;
        std::memcpy(dst + j * 3, &two, 6);
    } else {
        std::memcpy(dst + j * 3, s + (kClockwise ? 0 : n - 1) * stride, 3);
    }
}

// One strip of a quarter turn: `n` source lines from `src`, columns x0 .. x1-1.
// Clockwise, line j of the strip lands at turned column base_col + n-1-j of
// turned line x; anticlockwise at column base_col + j of turned line W-1-x.
template <bool kClockwise, uint64_t kFixed>
void turn_strip(const TurnGeometry& g, const unsigned char* src, uint64_t n, uint64_t base_col,
                uint64_t x0, uint64_t x1, unsigned char* page) {
    for (uint64_t x = x0; x < x1; ++x) {
        const uint64_t line = kClockwise ? x : g.width - 1 - x;
        turn_column<kClockwise, kFixed>(src + x * 3, g.src_line_bytes, n, x + 1 == g.width,
                                        page + line * g.turned_line_bytes + base_col * 3);
    }
}

// Asks for the source of the next strip to the right while this one is turned:
// the strip's lines are too many separate streams for the hardware to follow.
inline void prefetch_strip(const unsigned char* src, uint64_t stride, uint64_t n, uint64_t x0,
                           uint64_t x1) {
    for (uint64_t r = 0; r < n; ++r) {
        const unsigned char* line = src + r * stride;
        for (uint64_t b = x0 * 3; b < x1 * 3; b += 64) __builtin_prefetch(line + b);
    }
}

template <bool kClockwise>
void place_quarter_turn(const TurnGeometry& g, const unsigned char* band, uint64_t y0,
                        uint64_t lines, unsigned char* page) {
    const bool blocks = turn_blocks_available();
    for (uint64_t x0 = 0; x0 < g.width; x0 += kStripColumns) {
        const uint64_t x1 = std::min(g.width, x0 + kStripColumns);
        for (uint64_t j0 = 0; j0 < lines; j0 += kStripLines) {
            const uint64_t n = std::min(kStripLines, lines - j0);
            const uint64_t first = y0 + j0;
            // Clockwise, the strip's last line lands in its leftmost turned column.
            const uint64_t base_col = kClockwise ? g.height - first - n : first;
            const unsigned char* src = band + j0 * g.src_line_bytes;
            if (x1 < g.width)
                prefetch_strip(src, g.src_line_bytes, n, x1, std::min(g.width, x1 + kStripColumns));
            if (n == kStripLines && blocks) {
                // Whole blocks of 8 x 8 pixels in registers, the columns left over one by one.
                const uint64_t xb = x0 + (x1 - x0) / 8 * 8;
                turn_strip_blocks(g, src, first, x0, xb, page);
                turn_strip<kClockwise, kStripLines>(g, src, n, base_col, xb, x1, page);
            } else if (n == kStripLines) {
                turn_strip<kClockwise, kStripLines>(g, src, n, base_col, x0, x1, page);
            } else {
                turn_strip<kClockwise, 0>(g, src, n, base_col, x0, x1, page);
            }
        }
    }
}

}  // namespace

void turn_band(const TurnGeometry& geo, const unsigned char* band, uint64_t first_line,
               uint64_t lines, unsigned char* page) {
    switch (geo.rotation) {
        case 0:
            place_straight(geo, band, first_line, lines, page);
            break;
        case 1:
            place_quarter_turn<true>(geo, band, first_line, lines, page);
            break;
        case 2:
            place_half_turn(geo, band, first_line, lines, page);
            break;
        case 3:
            place_quarter_turn<false>(geo, band, first_line, lines, page);
            break;
        default:
            break;
    }
}

void clear_band_place(const TurnGeometry& geo, uint64_t first_line, uint64_t lines,
                      unsigned char* page) {
    if (lines == 0) return;
    switch (geo.rotation) {
        case 0:
        case 2: {
            const uint64_t top = geo.rotation == 0 ? first_line : geo.height - first_line - lines;
            std::memset(page + top * geo.turned_line_bytes, 0, lines * geo.turned_line_bytes);
            break;
        }
        case 1:
        case 3: {
            const uint64_t col = geo.rotation == 3 ? first_line : geo.height - first_line - lines;
            for (uint64_t line = 0; line < geo.width; ++line) {
                std::memset(page + line * geo.turned_line_bytes + col * 3, 0, lines * 3);
            }
            break;
        }
        default:
            break;
    }
}
