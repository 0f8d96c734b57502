// SPDX-License-Identifier: Apache-2.0
// Colour matching: RGB lines to RGB (colour) or grey luminance (mono).
#include <cstring>

#include "call_trace.h"
#include "color_engines.h"
#include "color_kernels.h"
#include "fault_injection.h"
#include "zutint.h"

using zu::MatchingEngine;

namespace {

constexpr int kInputRgb = 2;
constexpr int kOutputRgb = 0;
constexpr int kOutputGray = 3;

// A null record still yields five empty fields, one for each number of a real record, so the
// fields after it keep their positions in the trace. A field added to one branch must be added to
// the other.
void trace_record(zu::TraceRecord& rec, const MatchingRecord* r) {
    if (!r) {
        for (int i = 0; i < 5; ++i) rec.text("");
        return;
    }
    rec.num(r->colorMode).num(r->intent).num(r->constOne).num(r->reserved).num(r->profile);
}

}  // namespace

extern "C" void* zucmsInitialize(const char* data_name, uint16_t components, uint16_t resolution,
                                 const MatchingRecord* first, const MatchingRecord* second,
                                 const MatchingRecord* third, void* /*shared_block*/, int flags,
                                 const char* data_dir) {
    // The trace is written before the arguments are checked, so refused calls show up in it too.
    zu::TraceRecord rec("zucmsInitialize");
    rec.text(data_name).num(components).num(resolution);
    trace_record(rec, first);
    trace_record(rec, second);
    trace_record(rec, third);
    rec.num(flags).text(data_dir).write();
    if (zu::should_fail("zucmsInitialize") || !data_name || !first || !second || !third)
        return nullptr;
    auto engine = std::make_unique<MatchingEngine>();
    engine->components = components;
    // The records are assigned by value, so the engine holds no pointer to the caller's three
    // structures.
    engine->records[0] = *first;
    engine->records[1] = *second;
    engine->records[2] = *third;
    return engine.release();
}

// The handle is only checked: the components and records stored at initialisation do not influence
// the pixels. The caller's buffer must hold 3 * width bytes for RGB output and width bytes for
// grey.
extern "C" int zucmsMatchLine(void* handle, const uint8_t* src, uint8_t* dst, int width,
                              int in_format, int out_format) {
    if (!zu::engine_cast<MatchingEngine>(handle) || !src || !dst || width <= 0 ||
        width > zu::kMaxLinePixels || in_format != kInputRgb)
        return 0;
    if (zu::should_fail_line("zucmsMatchLine")) return 0;
    const auto n = static_cast<size_t>(width);
    if (out_format == kOutputRgb) {
        // RGB passes through unchanged. As this is memcpy, src and dst must not overlap.
        std::memcpy(dst, src, 3 * n);
    } else if (out_format == kOutputGray) {
        // For example, RGB (200, 100, 50) gives (15400 + 15000 + 1450 + 128) / 256 = 124.
        zu::rgb_to_gray(src, dst, n);
    } else {
        // An unknown output format is refused before anything is written to dst.
        return 0;
    }
    return 1;
}

// Anything but 1 reports a failure; the engine is released either way.
extern "C" int zucmsTerminate(void* handle) {
    zu::TraceRecord("zucmsTerminate").write();
    bool fail = zu::should_fail("zucmsTerminate");
    bool released = zu::release_engine<MatchingEngine>(handle);
    // Success is 1 here, whereas the conversion and halftone engines return 0 from their terminate
    // calls.
    return released && !fail ? 1 : 0;
}
