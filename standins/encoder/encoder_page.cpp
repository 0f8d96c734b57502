// SPDX-License-Identifier: Apache-2.0
// Page calls of the stand-in output encoder: raster lines go to the page
// being written; interpolation and attribute data are checked, not written.
#include <zlib.h>

#include <algorithm>
#include <cstdint>

#include "call_trace.h"
#include "encoder_instance.h"
#include "fault_injection.h"
#include "raster_output.h"
#include "zuoef.h"

using zu::EncoderInstance;

namespace {

// Most bytes one data call may hand over.
constexpr uint64_t kMaxDataBytes = uint64_t{1} << 32;

EncoderInstance* instance(void* handle) {
    return static_cast<EncoderInstance*>(handle);
}

// Bytes of a data call, or -1 when its sizes are invalid or too large.
int64_t data_bytes(const uint8_t* data, int line_bytes, int lines, unsigned planes) {
    // Zero lines are valid even with null data and give 0 bytes; -1 is kept for bad sizes.
    if (line_bytes <= 0 || lines < 0 || (lines > 0 && !data)) return -1;
    // Widened before multiplying: two positive ints and up to four planes stay below 2^64, so the
    // limit is compared with the true product.
    uint64_t bytes = uint64_t(line_bytes) * planes * uint64_t(lines);
    return bytes <= kMaxDataBytes ? static_cast<int64_t>(bytes) : -1;
}

void trace_data(const char* function, const uint8_t* data, int line_bytes, int offset, int lines,
                int64_t bytes) {
    if (!zu::trace_enabled()) return;
    uLong crc = crc32_z(0L, Z_NULL, 0);
    // Invalid sizes arrive as -1 and leave the data unread. crc32_z takes a size_t, which matters
    // because the largest accepted call, 2^32 bytes, does not fit in 32 bits.
    if (bytes > 0) crc = crc32_z(crc, data, static_cast<size_t>(bytes));
    zu::TraceRecord(function).num(line_bytes).num(offset).num(lines).num(crc).write();
}

// Interpolation and attribute data: one line length for the page's width and
// every byte equal to `fill`. 0 when they are, 1 otherwise.
int check_companion(const char* function, void* handle, const uint8_t* data, int line_bytes,
                    int offset, int lines, uint8_t fill, bool round_to_4) {
    EncoderInstance* inst = instance(handle);
    bool page_open = inst && inst->page;
    int64_t bytes = data_bytes(data, line_bytes, lines, 1);
    trace_data(function, data, line_bytes, offset, lines, bytes);
    if (zu::should_fail(function) || !page_open || bytes < 0) return 1;
    // Half the page width, rounded up, then optionally up to a multiple of 4: width 4961 gives
    // 2481, or 2484 with round_to_4.
    uint32_t half = (inst->page->width() + 1) / 2;
    uint32_t expected = round_to_4 ? (half + 3) / 4 * 4 : half;
    if (uint32_t(line_bytes) != expected) return 1;
    const uint8_t* end = data + bytes;
    // With zero lines the range is empty and the check succeeds, provided that line_bytes was
    // right.
    return std::all_of(data, end, [fill](uint8_t b) { return b == fill; }) ? 0 : 1;
}

}  // namespace

extern "C" int zuoefStartPage(void* handle, const PageInfo* page) {
    if (zu::trace_enabled()) {
        zu::TraceRecord rec("zuoefStartPage");
        if (page) {
            rec.num(page->width).num(page->height).num(page->format).num(page->rotation);
            rec.num(page->dstWidth).num(page->dstHeight).num(page->marginX).num(page->marginY);
            rec.text(page->pageSize);
        }
        rec.write();
    }
    EncoderInstance* inst = instance(handle);
    // Pages do not nest: an open page must be ended by zuoefEndPage, or by closing the job, before
    // the next can start.
    if (zu::should_fail("zuoefStartPage") || !inst || !page || !inst->job_open || inst->page)
        return 1;
    if (page->width == 0 || page->height == 0 || page->width > kMaxRasterPageWidth ||
        page->height > kMaxRasterPageHeight)
        return 1;
    // A cancelled job still opens its page, with a null stream, so the data and end calls that
    // follow find a page. Without cancellation a null stream is an error.
    cups_raster_t* out = inst->cancelled ? nullptr : inst->output();
    if (!inst->cancelled && !out) return 1;
    inst->page.emplace(*page, inst->params, out);
    return 0;
}

extern "C" int zuoefRasterData(void* handle, const uint8_t* data, int line_bytes, int offset,
                               int lines, void* /*extra*/) {
    EncoderInstance* inst = instance(handle);
    bool page_open = inst && inst->page;
    // Without an open page the plane count is unknown; 1 serves only to size the traced data, as
    // the call is refused below.
    unsigned planes = page_open ? inst->page->data_planes() : 1;
    int64_t bytes = data_bytes(data, line_bytes, lines, planes);
    trace_data("zuoefRasterData", data, line_bytes, offset, lines, bytes);
    if (zu::should_fail("zuoefRasterData") || !page_open || bytes < 0) return 1;
    // The offset goes to the trace only and is not passed on, so write_lines cannot use it to
    // place the lines.
    const int status = inst->page->write_lines(data, line_bytes, lines);
    // The flush runs even when write_lines reports a failure, and a failed flush turns any status
    // into 1.
    return zu::flush_raster_output() ? status : 1;
}

extern "C" int zuoefInterpData(void* handle, const uint8_t* data, int line_bytes, int offset,
                               int lines, void* /*extra*/) {
    // Expects lines of half the width, rounded up, with every byte 0xFF.
    return check_companion("zuoefInterpData", handle, data, line_bytes, offset, lines, 0xFF, false);
}

extern "C" int zuoefAttributeData(void* handle, const uint8_t* data, int line_bytes, int offset,
                                  int lines, void* /*extra*/) {
    // Unlike interpolation data, these lines are padded to a multiple of 4 bytes, and the padding
    // must hold 0x11 too.
    return check_companion("zuoefAttributeData", handle, data, line_bytes, offset, lines, 0x11,
                           true);
}

extern "C" int zuoefEndPage(void* handle) {
    zu::TraceRecord("zuoefEndPage").write();
    EncoderInstance* inst = instance(handle);
    if (zu::should_fail("zuoefEndPage") || !inst || !inst->page) return 1;
    int status = inst->page->finish();
    // The page is dropped even if finish reported a failure, so the next zuoefStartPage is not
    // blocked. An injected failure returns earlier and leaves it open.
    inst->page.reset();
    return zu::flush_raster_output() ? status : 1;
}
