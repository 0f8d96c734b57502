// SPDX-License-Identifier: Apache-2.0
// Page accumulator. Sizes are validated once, in 64-bit checked arithmetic, at
// creation; every later offset derives from that record. The pixel memory is
// not cleared at creation: each band's place is written whole when the band is
// put, and the places of bands never put are zeroed when the page is taken
// out, which reads exactly as a page cleared in advance.
#include "page_acc.h"

#include <memory>
#include <new>

#include "page_acc_grey.h"
#include "page_acc_memory.h"
#include "page_acc_turn.h"

namespace {

// A page record is created with its sizes checked, filled band by band while each band is turned
// into its final place, then reported and freed. Put and get share the pixel buffer, the per-band
// flags and the grey verdict. Band 0 starts that verdict, so it covers the whole page only when
// band 0 is put before the others. Taking the page out fills the gaps first and leaves ownership
// with the record.
constexpr uint32_t kMaxRotation = 3;
constexpr uint32_t kMaxAutoColor = 2;

bool checked_mul(uint64_t a, uint64_t b, uint64_t* out) {
    return !__builtin_mul_overflow(a, b, out);
}

// Adding the remainder test instead of b - 1 keeps the sum from wrapping for large a. 100 lines in
// bands of 30 give 3 + 1 = 4. b must not be zero.
uint64_t ceil_div(uint64_t a, uint64_t b) {
    return a / b + (a % b != 0 ? 1 : 0);
}

bool quarter_turn(uint32_t rotation) {
    return rotation == 1 || rotation == 3;
}

TurnGeometry geometry(const PageAccumulator& acc) {
    // A turned line is as long as the source page is high. Multiplying by 3 cannot overflow,
    // because creation has already bounded width x height x 3.
    const uint64_t turned_width = quarter_turn(acc.rotation) ? acc.height : acc.width;
    return {acc.width, acc.height, acc.src_bytes_per_line, turned_width * 3, acc.rotation};
}

// Lines of input band `index`: the last band holds what remains.
uint64_t band_lines(const PageAccumulator& acc, uint64_t index) {
    // With height 100 and band height 30, bands 0 to 2 have 30 lines and band 3 has 10. With
    // height 90 the remainder is 0, so the last band is a full 30.
    if (index + 1 < acc.band_count) return acc.band_height;
    const uint64_t rest = acc.height % acc.band_height;
    return rest == 0 ? acc.band_height : rest;
}

bool band_is_grey(const PageAccumulator& acc, const unsigned char* band, uint64_t lines) {
    // Only the width pixels of each line are inspected, so padding bytes cannot make a grey band
    // count as coloured.
    for (uint64_t j = 0; j < lines; ++j) {
        if (!pixels_all_grey(band + j * acc.src_bytes_per_line, acc.width)) return false;
    }
    return true;
}

}  // namespace

PageAccumulator::~PageAccumulator() {
    // The buffer may be kept for the next page rather than freed. Null, left by a failed creation,
    // is ignored.
    page_memory_release(pixels);
}

PageAccumulator* page_acc_new(uint64_t height, uint64_t width, uint64_t src_bytes_per_line,
                              uint64_t band_height, uint32_t rotation, uint32_t auto_color,
                              uint32_t dst_height, uint32_t dst_width, uint32_t margin_x,
                              uint32_t margin_y, uint64_t* band_count, uint64_t out_band_height) {
    if (height == 0 || width == 0 || src_bytes_per_line == 0 || band_height == 0 ||
        out_band_height == 0 || rotation > kMaxRotation || auto_color > kMaxAutoColor) {
        return nullptr;
    }
    uint64_t line_bytes = 0;
    uint64_t page_bytes = 0;
    // The order matters: each product is used only after its own overflow check has passed.
    if (!checked_mul(width, 3, &line_bytes) || src_bytes_per_line < line_bytes ||
        !checked_mul(line_bytes, height, &page_bytes) || page_bytes > kPageAccMaxBytes) {
        return nullptr;
    }
    std::unique_ptr<PageAccumulator> acc;
    try {
        acc = std::make_unique<PageAccumulator>();
        acc->band_put.assign(ceil_div(height, band_height), 0);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    acc->height = height;
    acc->width = width;
    acc->src_bytes_per_line = src_bytes_per_line;
    acc->band_height = band_height;
    acc->band_count = ceil_div(height, band_height);
    acc->page_bytes = page_bytes;
    acc->out_band_height = out_band_height;
    acc->rotation = rotation;
    acc->auto_color = auto_color;
    acc->mono_state = 1;
    acc->dst_height = dst_height;
    acc->dst_width = dst_width;
    acc->margin_x = margin_x;
    acc->margin_y = margin_y;
    acc->pixels = page_memory_acquire(page_bytes);
    // The early return destroys the half-built record through its unique_ptr.
    if (acc->pixels == nullptr) return nullptr;
    if (band_count != nullptr) *band_count = acc->band_count;
    return acc.release();
}

int page_acc_put_band(PageAccumulator* acc, const unsigned char* band, uint64_t band_bytes,
                      uint64_t index) {
    if (acc == nullptr || band == nullptr || acc->rotation > kMaxRotation) return -1;
    if (index >= acc->band_count) return -1;
    const uint64_t lines = band_lines(*acc, index);
    // The last line needs only its pixels, not its padding.
    uint64_t needed = 0;
    // For 10 lines of 100 pixels at 304 bytes per line, 9 x 304 + 300 = 3036 bytes are enough. A
    // band has at least one line, so lines - 1 does not wrap.
    if (!checked_mul(lines - 1, acc->src_bytes_per_line, &needed) ||
        __builtin_add_overflow(needed, acc->width * 3, &needed) || band_bytes < needed) {
        return -1;
    }
    // State 0 switches inspection off for the bands that follow; only auto_color 1 starts it.
    if (index == 0) acc->mono_state = acc->auto_color == 1 ? 1 : 0;
    // Once colour is seen the state stays 2 and later bands skip the scan.
    if (acc->mono_state == 1 && !band_is_grey(*acc, band, lines)) acc->mono_state = 2;
    // Every refusal comes before this point, so a rejected band leaves the page untouched.
    turn_band(geometry(*acc), band, index * acc->band_height, lines, acc->pixels);
    acc->band_put[index] = 1;
    return 0;
}

int page_acc_get_page(PageAccumulator* acc, uint64_t* height, uint64_t* width,
                      uint64_t* bytes_per_line, uint64_t* out_band_height, uint64_t* out_band_count,
                      uint64_t* page_bytes, unsigned char** pixels, uint32_t* rotation,
                      uint32_t* mono_state, uint32_t* dst_height, uint32_t* dst_width,
                      uint32_t* margin_x, uint32_t* margin_y) {
    if (acc == nullptr) return -1;
    const TurnGeometry geo = geometry(*acc);
    for (uint64_t k = 0; k < acc->band_count; ++k) {
        if (!acc->band_put[k]) {
            clear_band_place(geo, k * acc->band_height, band_lines(*acc, k), acc->pixels);
            acc->band_put[k] = 1;  // now reads as the cleared page it stands for
        }
    }
    // A page of 100 lines by 60 pixels with rotation 1 is reported as 60 lines of 100 pixels, 300
    // bytes each; the total byte count stays the same.
    const bool swap = quarter_turn(acc->rotation);
    const uint64_t h = swap ? acc->width : acc->height;
    const uint64_t w = swap ? acc->height : acc->width;
    if (height) *height = h;
    if (width) *width = w;
    if (bytes_per_line) *bytes_per_line = w * 3;
    if (out_band_height) *out_band_height = acc->out_band_height;
    // Output bands are counted over the turned height: 60 lines in bands of 25 give 3.
    if (out_band_count) *out_band_count = ceil_div(h, acc->out_band_height);
    if (page_bytes) *page_bytes = acc->page_bytes;
    if (pixels) *pixels = acc->pixels;
    if (rotation) *rotation = acc->rotation;
    if (mono_state) *mono_state = acc->mono_state;
    if (dst_height) *dst_height = swap ? acc->dst_width : acc->dst_height;
    if (dst_width) *dst_width = swap ? acc->dst_height : acc->dst_width;
    if (margin_x) *margin_x = swap ? acc->margin_y : acc->margin_x;
    if (margin_y) *margin_y = swap ? acc->margin_x : acc->margin_y;
    return 0;
}

void page_acc_free(PageAccumulator** acc) {
    if (acc == nullptr || *acc == nullptr) return;
    // The record is destroyed when owner leaves scope, after the caller's pointer has been
    // cleared, so a second call does nothing.
    std::unique_ptr<PageAccumulator> owner(*acc);
    *acc = nullptr;
}
