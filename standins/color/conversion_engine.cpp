// SPDX-License-Identifier: Apache-2.0
// Colour conversion: RGB to K, Y, M, C planes with grey component
// replacement (colour), grey to K (mono); and release of calibration data.
#include "calibration_block.h"
#include "call_trace.h"
#include "color_engines.h"
#include "color_kernels.h"
#include "fault_injection.h"
#include "zutint.h"

using zu::ConversionEngine;

namespace {

// Both input codes are 2, so the code alone does not tell RGB from grey: the entry point called
// decides whether 3 or 1 bytes per pixel are read.
constexpr int kInputRgb = 2;
constexpr int kInputGray = 2;

// Holds the size check that the kernels leave to their callers. Zero and negative widths are
// refused here, before the cast to size_t would turn a negative one into a huge count.
bool line_args_ok(void* handle, const uint8_t* src, uint8_t* dst, int width) {
    return zu::engine_cast<ConversionEngine>(handle) && src && dst && width > 0 &&
           width <= zu::kMaxLinePixels;
}

}  // namespace

// Calibration data, when given, must be a block the encoder handed out.
extern "C" void* zuctInitialize2(const char* data_name, int mode_flags, int reserved,
                                 int page_size_code, int halftone_flags1, int halftone_flags2,
                                 int halftone_flags3, uint16_t calib_index, void* calib_data,
                                 void* /*shared_block*/, uint16_t flags, const char* data_dir) {
    zu::TraceRecord("zuctInitialize2")
        .text(data_name)
        .num(mode_flags)
        .num(reserved)
        .num(page_size_code)
        .num(halftone_flags1)
        .num(halftone_flags2)
        .num(halftone_flags3)
        .num(calib_index)
        .num(flags)
        .text(data_dir)
        .write();
    // The fault check comes first, so it is consulted even when data_name is null.
    if (zu::should_fail("zuctInitialize2") || !data_name) return nullptr;
    // Null is accepted and means no calibration. A given block is only checked: no pointer to it
    // is stored in the engine here.
    if (calib_data && !zu::is_calibration_block(calib_data)) return nullptr;
    auto engine = std::make_unique<ConversionEngine>();
    engine->mode_flags = mode_flags;
    engine->halftone_flags = halftone_flags1;
    // Ownership passes to the caller as a bare pointer; zuctTerminate takes it back.
    return engine.release();
}

extern "C" int zuctConvertLine(void* handle, const uint8_t* src, uint8_t* dst, int width,
                               int /*reserved1*/, int in_format, int /*reserved2*/,
                               int /*out_width*/) {
    if (!line_args_ok(handle, src, dst, width) || in_format != kInputRgb) return 0;
    if (zu::should_fail_line("zuctConvertLine")) return 0;
    const auto n = static_cast<size_t>(width);
    // The stride comes from the same function that zuhtInitialize uses, so the halftone engine
    // finds each plane where it is written here; M, the third plane, starts at 2 * stride.
    // Changing one side alone would make it read the wrong bytes.
    zu::rgb_to_kymc(src, dst, n, zu::converted_plane_bytes(n));
    return 1;
}

extern "C" int zuctGrayToKLine(void* handle, const uint8_t* src, uint8_t* dst, int width,
                               int in_format, int /*out_format*/, int /*reserved*/,
                               int /*out_width*/) {
    if (!line_args_ok(handle, src, dst, width) || in_format != kInputGray) return 0;
    if (zu::should_fail_line("zuctGrayToKLine")) return 0;
    // One plane only: grey 255 becomes K 0, which the halftone step treats as no ink.
    zu::gray_to_k(src, dst, static_cast<size_t>(width));
    return 1;
}

// An injected failure is reported; the engine is released all the same.
extern "C" int zuctTerminate(void* handle) {
    zu::TraceRecord("zuctTerminate").write();
    bool fail = zu::should_fail("zuctTerminate");
    bool released = zu::release_engine<ConversionEngine>(handle);
    // Success is 0 here but 1 in the line calls. A handle that release_engine does not release
    // also gives 1.
    return released && !fail ? 0 : 1;
}

extern "C" int zuctFreeCalib(int calib_index, void* calib_data) {
    zu::TraceRecord("zuctFreeCalib").num(calib_index).write();
    bool fail = zu::should_fail("zuctFreeCalib");
    // The block is handed back whatever the fault check said, so a result of 1 does not mean that
    // the caller still owns it.
    zu::free_calibration_block(calib_data);
    return fail ? 1 : 0;
}
