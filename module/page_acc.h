// SPDX-License-Identifier: Apache-2.0
// The page accumulator: one page of 3-byte pixels collected band by band,
// turned while each band is copied in, and inspected for grey.
//
// Contract: page_acc_new hands out an accumulator that page_acc_free releases
// together with its pixels. Every band of the page is put with its index; a
// band of the page's band count or past it, bytes too short for its lines, or
// a size whose product leaves 64 bits or kPageAccMaxBytes are refused. When the
// page is taken out, the place of every band never put reads as zero. The
// pixel memory may be reused by the next page, so `pixels` is valid only until
// page_acc_free.
//
// Rotation modes: 0 none, 1 quarter turn clockwise, 2 half turn, 3 quarter
// turn anticlockwise. Modes 1 and 3 exchange height and width, the dst sizes
// and the margins of the page as reported.
#pragma once

#include <cstdint>
#include <vector>

/// Largest page held: comfortably above A3+ at 1200 dpi (about 1.1 GB).
inline constexpr uint64_t kPageAccMaxBytes = uint64_t{2} << 30;

struct PageAccumulator {
    uint64_t height = 0;              // lines as sent (cupsHeight)
    uint64_t width = 0;               // pixels per line as sent (cupsWidth)
    uint64_t src_bytes_per_line = 0;  // of the input bands (cupsBytesPerLine)
    uint64_t band_height = 0;         // lines per input band
    uint64_t band_count = 0;          // ceil(height / band_height)
    uint64_t page_bytes = 0;          // height x width x 3
    uint64_t out_band_height = 0;     // lines per output band
    unsigned char* pixels = nullptr;  // the turned page, line after line; owned
    uint32_t rotation = 0;
    uint32_t auto_color = 0;  // 1: colour mode decided by inspection
    uint32_t mono_state = 0;  // 0 no inspection, 1 all grey so far, 2 colour seen
    uint32_t dst_height = 0;
    uint32_t dst_width = 0;
    uint32_t margin_x = 0;
    uint32_t margin_y = 0;
    std::vector<uint8_t> band_put;  // per input band: put at least once

    PageAccumulator() = default;
    PageAccumulator(const PageAccumulator&) = delete;
    PageAccumulator& operator=(const PageAccumulator&) = delete;
    ~PageAccumulator();
};

/// A new page, or null for a zero size, a rotation above 3, an auto-colour
/// value above 2, a source line shorter than width x 3 bytes, a page above
/// kPageAccMaxBytes or no memory. Stores the band count through `band_count`
/// when it is not null.
PageAccumulator* page_acc_new(uint64_t height, uint64_t width, uint64_t src_bytes_per_line,
                              uint64_t band_height, uint32_t rotation, uint32_t auto_color,
                              uint32_t dst_height, uint32_t dst_width, uint32_t margin_x,
                              uint32_t margin_y, uint64_t* band_count, uint64_t out_band_height);

/// Copies band `index` (band_height lines, fewer for the last band) of
/// `band_bytes` bytes into its turned place. 0, or -1 for a null accumulator
/// or band, a rotation outside 0 to 3, an index at or past the band count or
/// too few bytes; nothing is copied on failure.
int page_acc_put_band(PageAccumulator* acc, const unsigned char* band, uint64_t band_bytes,
                      uint64_t index);

/// Reports the turned page; every output pointer may be null. Returns 0, or -1
/// for a null accumulator. `pixels` stays owned by the accumulator.
int page_acc_get_page(PageAccumulator* acc, uint64_t* height, uint64_t* width,
                      uint64_t* bytes_per_line, uint64_t* out_band_height, uint64_t* out_band_count,
                      uint64_t* page_bytes, unsigned char** pixels, uint32_t* rotation,
                      uint32_t* mono_state, uint32_t* dst_height, uint32_t* dst_width,
                      uint32_t* margin_x, uint32_t* margin_y);

/// Releases the accumulator and its pixels and sets `*acc` to null; a null
/// argument is ignored.
void page_acc_free(PageAccumulator** acc);
