// SPDX-License-Identifier: Apache-2.0
// Engine set-up and release, and the per-band pipeline: matching, conversion
// and halftoning, each stage into one buffer for the whole band.
#include "color_pipeline.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "color_setup.h"
#include "options_file.h"
#include "zutint.h"

namespace {

constexpr int kEngineFlags = 0x6000;
constexpr int kRgbInput = 2;
constexpr int kMatchToRgb = 0;
constexpr int kMatchToGray = 3;
// The halftone engine writes at most 2 bits per pixel, whatever depth the
// page's raster format claims.
constexpr uint64_t kEngineMaxHalftoneBits = 2;

// Terminates the engines that are open; the matching result is returned.
int terminate_engines(void* matching, void* conversion, void* halftone) {
    if (halftone) zuhtTerminate(halftone);
    if (conversion) zuctTerminate(conversion);
    if (matching) return zucmsTerminate(matching) == 1 ? 0 : -1;
    return 0;
}

struct Stage {
    BandBuffer out;
    uint64_t line_bytes = 0;
};

Stage match_band(const unsigned char* raster, const BandInfo& info, bool color, void* matching) {
    const uint64_t width = info.cupsWidth;
    const uint64_t sm = color ? width * 3 : width;
    const uint64_t lines = static_cast<uint64_t>(info.bandheight);
    // Room for twice the band's lines, as the engine has always been given.
    // The engine writes every byte of each line it matches, and only those
    // lines are read: nothing needs clearing.
    BandBuffer out(band_buffer_cleared(2 * lines * sm, 0));
    if (!out) return {};
    for (uint64_t i = 0; i < lines; ++i) {
        if (zucmsMatchLine(matching, raster + i * info.cupsBytesPerLine, out.get() + i * sm,
                           static_cast<int>(width), kRgbInput,
                           color ? kMatchToRgb : kMatchToGray) == 0)
            return {};
    }
    return {std::move(out), sm};
}

Stage convert_band(const unsigned char* matched, uint64_t sm, const BandInfo& info, bool color,
                   void* conversion) {
    const int width = static_cast<int>(info.cupsWidth);
    const uint64_t w16 = (uint64_t{info.cupsWidth} + 15) / 16 * 16;
    const uint64_t sc = color ? w16 * 4 : w16;
    const uint64_t lines = static_cast<uint64_t>(info.bandheight);
    // The engine writes `width` bytes of each plane (of w16): only the
    // padding after them is cleared.
    const uint64_t planes = color ? 4 : 1;
    const uint64_t pad = w16 - info.cupsWidth;
    BandBuffer out(band_buffer_cleared(lines * sc, 0));
    if (!out) return {};
    for (uint64_t i = 0; i < lines; ++i) {
        const unsigned char* src = matched + i * sm;
        unsigned char* dst = out.get() + i * sc;
        if (pad > 0) {
            for (uint64_t j = 0; j < planes; ++j)
                std::memset(dst + j * w16 + info.cupsWidth, 0, pad);
        }
        const int ok = color ? zuctConvertLine(conversion, src, dst, width, 0, 2, 0, width)
                             : zuctGrayToKLine(conversion, src, dst, width, 2, 2, 0, width);
        if (ok == 0) return {};
    }
    return {std::move(out), sc};
}

// Exchanges plane lines 0 and 3, and 1 and 2, of one output line in one
// pass; a plane line is a whole number of 16-byte blocks.
void reverse_planes(unsigned char* line, uint64_t p) {
    unsigned char* const q0 = line;
    unsigned char* const q1 = line + p;
    unsigned char* const q2 = line + 2 * p;
    unsigned char* const q3 = line + 3 * p;
    for (uint64_t k = 0; k < p; k += 16) {
        unsigned char a[16], b[16];
        std::memcpy(a, q0 + k, 16);
        std::memcpy(b, q1 + k, 16);
        std::memcpy(q0 + k, q3 + k, 16);
        std::memcpy(q1 + k, q2 + k, 16);
        std::memcpy(q3 + k, a, 16);
        std::memcpy(q2 + k, b, 16);
    }
}

Stage halftone_band(const unsigned char* converted, uint64_t sc, const BandInfo& info, int bpp,
                    int planes, void* halftone) {
    if (bpp <= 0 || (planes != 1 && planes != 4)) return {};
    const uint64_t width = info.cupsWidth;
    const uint64_t p = (uint64_t(bpp) * width + 127) / 128 * 16;
    const uint64_t d = p * uint64_t(planes);
    const uint64_t lines = static_cast<uint64_t>(info.bandheight);
    if (p > INT_MAX || d > kMaxBandBufferBytes) return {};
    // The last plane line of the band may be written past P by an engine
    // that halftones deeper than the raster format says; keep that inside.
    const uint64_t engine_line = (width * kEngineMaxHalftoneBits + 7) / 8;
    const uint64_t tail = engine_line > p ? engine_line - p : 0;
    // The engine writes at least one bit per pixel from the start of each
    // plane line: the rest of the line, up to P, is cleared before the
    // engine runs, which leaves the line as a cleared buffer would (the tail
    // is never read).
    const uint64_t written = std::min(p, (width + 7) / 8);
    BandBuffer out(band_buffer_cleared(lines * d + tail, 0));
    if (!out) return {};
    const int64_t first_y = int64_t{info.bandheight} * int64_t{info.nowBandPos};
    for (uint64_t i = 0; i < lines; ++i) {
        // Every plane of the line reads the converted line in place: nothing
        // else reads it afterwards, so a private copy of it would change
        // nothing the engine sees.
        const unsigned char* src = converted + i * sc;
        unsigned char* line = out.get() + i * d;
        const int y = static_cast<int>(first_y + static_cast<int64_t>(i));
        for (int j = 0; j < planes; ++j) {
            unsigned char* plane = line + uint64_t(j) * p;
            if (written < p) std::memset(plane + written, 0, p - written);
            zuhtConvertLine(halftone, src, plane, j, y, 2, j + 1, plane);
        }
        if (planes == 4) reverse_planes(line, p);
    }
    return {std::move(out), p};
}

}  // namespace

bool band_geometry_ok(const BandInfo& info) {
    if (info.bandheight < 0 || info.cupsWidth > INT_MAX / 4) return false;
    if (uint64_t{info.cupsBytesPerLine} < uint64_t{info.cupsWidth} * 3) return false;
    return uint64_t(info.bandheight) * info.cupsBytesPerLine <= uint64_t{INT_MAX};
}

int color_release(void* matching, void* conversion, void* halftone, void* calib_data,
                  int16_t calib_index) {
    const int status = terminate_engines(matching, conversion, halftone);
    if (calib_data) zuctFreeCalib(static_cast<int>(calib_index), calib_data);
    band_buffers_trim();
    return status;
}

int color_init(ParamNode* list, ColorContext* ctx, int color_mode, uint32_t width,
               uint16_t resolution) {
    if (list == nullptr || ctx == nullptr) return -1;
    ColorSetup s;
    if (!color_setup_from_list(list, color_mode, &s)) return -1;
    correct_gray_name(s.data_name, sizeof s.data_name);
    // The previous page's engines are not needed any more; ending them here
    // keeps one set per job alive instead of one per page.
    terminate_engines(ctx->matching, ctx->conversion, ctx->halftone);
    unsigned char shared[ZU_SHARED_BLOCK_SIZE] = {};
    const char* dir = KV_COLOR_DATA_DIR;
    ctx->matching = zucmsInitialize(s.data_name, s.components, resolution, &s.records[0],
                                    &s.records[1], &s.records[2], shared, kEngineFlags, dir);
    ctx->conversion =
        zuctInitialize2(s.data_name, s.mode_flags, 0, s.page_size_code, s.halftone_flags,
                        s.halftone_flags, s.halftone_flags, static_cast<uint16_t>(ctx->calib_index),
                        ctx->calib_data, shared, static_cast<uint16_t>(kEngineFlags), dir);
    ctx->halftone = zuhtInitialize(s.data_name, s.mode_flags, 0, s.page_size_code, s.halftone_flags,
                                   0, static_cast<int>(width), kEngineFlags, dir);
    return 0;
}

int run_color_pipeline(unsigned char** raster, const BandInfo* info, int bits_per_pixel, int planes,
                       int color, void* matching, void* conversion, void* halftone) {
    if (raster == nullptr || *raster == nullptr || info == nullptr) return 0;
    if (!matching || !conversion || !halftone) return 0;
    if (info->bandheight <= 0 || !band_geometry_ok(*info)) return 0;
    const bool in_color = color != 0;
    Stage matched = match_band(*raster, *info, in_color, matching);
    if (!matched.out) return 0;
    band_buffer_release(*raster);
    *raster = matched.out.release();
    if ((bits_per_pixel == 8 || bits_per_pixel == 24) && planes == 1)
        return static_cast<int>(matched.line_bytes);
    Stage converted = convert_band(*raster, matched.line_bytes, *info, in_color, conversion);
    if (!converted.out) return 0;
    band_buffer_release(*raster);
    *raster = converted.out.release();
    Stage toned =
        halftone_band(*raster, converted.line_bytes, *info, bits_per_pixel, planes, halftone);
    if (!toned.out) return 0;
    band_buffer_release(*raster);
    *raster = toned.out.release();
    return static_cast<int>(toned.line_bytes);
}
