// SPDX-License-Identifier: Apache-2.0
// Halftoning: one component of a converted line to 1 or 2 bits per pixel.
#include "call_trace.h"
#include "color_engines.h"
#include "fault_injection.h"
#include "ordered_dither.h"
#include "zutint.h"

using zu::HalftoneEngine;

namespace {

constexpr int kDepthBit = 0x80;
constexpr int kMonoBit = 2;
constexpr int kColorModeBit = 1;

}  // namespace

extern "C" void* zuhtInitialize(const char* data_name, int mode_flags, int reserved1,
                                int page_size_code, int halftone_flags, int reserved2, int width,
                                int flags, const char* data_dir) {
    zu::TraceRecord("zuhtInitialize")
        .text(data_name)
        .num(mode_flags)
        .num(reserved1)
        .num(page_size_code)
        .num(halftone_flags)
        .num(reserved2)
        .num(width)
        .num(flags)
        .text(data_dir)
        .write();
    if (zu::should_fail("zuhtInitialize") || !data_name || width <= 0 || width > zu::kMaxLinePixels)
        return nullptr;
    auto engine = std::make_unique<HalftoneEngine>();
    engine->width = static_cast<size_t>(width);
    engine->plane_stride = zu::converted_plane_bytes(engine->width);
    engine->bits = halftone_flags & kDepthBit ? 2 : 1;
    // Either sign of mono means a one-plane source line: reading only that
    // plane is safe whichever of the two the caller got right.
    engine->mono = (halftone_flags & kMonoBit) || !(mode_flags & kColorModeBit);
    return engine.release();
}

// Writes packed_line_bytes(width, bits) bytes to `dst`; 1, or 0 when the
// arguments are unusable (nothing is written then).
extern "C" int zuhtConvertLine(void* handle, const uint8_t* src, uint8_t* dst, int plane, int y,
                               int /*in_format*/, int /*plane_number*/, uint8_t* /*dst_again*/) {
    HalftoneEngine* e = zu::engine_cast<HalftoneEngine>(handle);
    if (!e || !src || !dst || plane < 0 || plane > 3 || (e->mono && plane != 0)) return 0;
    if (zu::should_fail_line("zuhtConvertLine")) return 0;
    const uint8_t* component = src + static_cast<size_t>(plane) * e->plane_stride;
    zu::ThresholdRow row = zu::threshold_row(y, plane);
    if (e->bits == 2)
        zu::dither_2bit(component, dst, e->width, row);
    else
        zu::dither_1bit(component, dst, e->width, row);
    return 1;
}

// An injected failure is reported; the engine is released all the same.
extern "C" int zuhtTerminate(void* handle) {
    zu::TraceRecord("zuhtTerminate").write();
    bool fail = zu::should_fail("zuhtTerminate");
    bool released = zu::release_engine<HalftoneEngine>(handle);
    return released && !fail ? 0 : 1;
}
