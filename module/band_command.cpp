// SPDX-License-Identifier: Apache-2.0
// Band command: header and raster come in here, bands go out to the encoder.
// Geometry is validated once (band_raster_bytes) and every buffer size derives
// from the validated record or from the accumulator's own checked sizes.
#include "band_command.h"

#include <climits>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "band_header.h"
#include "band_route.h"
#include "color_buffers.h"
#include "page_acc.h"
#include "page_encoding.h"

PageAcc* g_page_acc = nullptr;

namespace {

// Band rasters come from the band buffer cache: at a hundred or more bands a
// page, fresh blocks would be faulted in from the kernel every time.
using Raster = BandBuffer;

// Ends the job after a failure and hands the failure on.
int fail_job(int status) {
    end_job();
    return status;
}

// Rotation codes outside 0..3 are kept out of range so that creation refuses them.
uint32_t rotation_mode(long code) {
    return code >= 0 && code <= 3 ? static_cast<uint32_t>(code) : UINT32_MAX;
}

// A later band must match the page's first band; only the last may be shorter.
bool fits_page(const PageAccumulator& acc, const BandInfo& info) {
    if (info.cupsWidth != acc.width || info.cupsHeight != acc.height ||
        info.cupsBytesPerLine != acc.src_bytes_per_line) {
        return false;
    }
    const auto index = static_cast<uint64_t>(info.nowBandPos);
    const auto lines = static_cast<uint64_t>(info.bandheight);
    return index + 1 == acc.band_count ? lines <= acc.band_height : lines == acc.band_height;
}

// Adds the band to the page being assembled, starting a new page at band 0.
int collect_band(Raster raster, int raster_bytes, const BandInfo& info, long rotation,
                 int color_code) {
    if (info.nowBandPos == 0) {
        page_acc_free(&g_page_acc);  // an unfinished page is never output
        g_page_acc = page_acc_new(info.cupsHeight, info.cupsWidth, info.cupsBytesPerLine,
                                  static_cast<uint64_t>(info.bandheight), rotation_mode(rotation),
                                  color_code == kColorAuto ? 1 : 0, info.dstHeight, info.dstWidth,
                                  info.marginX, info.marginY, nullptr,
                                  static_cast<uint64_t>(info.bandheight));
        if (g_page_acc == nullptr) return fail_job(-1);
    }
    if (g_page_acc == nullptr || !fits_page(*g_page_acc, info)) return fail_job(-1);
    if (page_acc_put_band(g_page_acc, raster.get(), static_cast<uint64_t>(raster_bytes),
                          static_cast<uint64_t>(info.nowBandPos)) != 0) {
        return fail_job(-1);
    }
    return 0;
}

// Releases the page and ends the job after a failure while cutting it.
int fail_page(int status) {
    page_acc_free(&g_page_acc);
    return fail_job(status);
}

// Cuts the completed page into bands of the first band's height and encodes
// them. Each band is handed on as its lines in the page memory, lent for the
// time of the cutting: the colour pipeline only reads a band's lines, so a
// copy into a band buffer of its own would change nothing it sees.
int emit_page(ParamNode* list, int color_code, uint16_t resolution, EncodeBandFn encode) {
    uint64_t h = 0, w = 0, bpl = 0, b = 0, n = 0, page_bytes = 0;
    unsigned char* pixels = nullptr;
    uint32_t rotation = 0, mono_state = 0, dst_h = 0, dst_w = 0, mx = 0, my = 0;
    if (page_acc_get_page(g_page_acc, &h, &w, &bpl, &b, &n, &page_bytes, &pixels, &rotation,
                          &mono_state, &dst_h, &dst_w, &mx, &my) != 0) {
        return fail_page(-1);
    }
    if (color_code == kColorAuto) color_code = mono_state == 2 ? kColorColor : kColorMono;
    // The page fits kPageAccMaxBytes, so h, w, bpl and n fit 32 bits; a band must fit an int.
    uint64_t band_bytes = 0;
    if (__builtin_mul_overflow(b, bpl, &band_bytes) || band_bytes > INT_MAX) return fail_page(-1);
    int result = 0;
    {
        const BandBufferLoan loan(pixels, page_bytes);
        for (uint64_t i = 0; i < n && result == 0; ++i) {
            BandInfo out{};
            out.cupsWidth = static_cast<uint32_t>(w);
            out.cupsHeight = static_cast<uint32_t>(h);
            out.cupsBytesPerLine = static_cast<uint32_t>(bpl);
            out.dstWidth = dst_w;
            out.dstHeight = dst_h;
            out.marginX = mx;
            out.marginY = my;
            out.totalBandNum = static_cast<int32_t>(n);
            out.nowBandPos = static_cast<int32_t>(i);
            out.bandheight = static_cast<int32_t>(i + 1 < n || h % b == 0 ? b : h % b);
            out.resolution = resolution;
            result =
                encode(pixels + i * band_bytes, &out, list, color_code, static_cast<int>(rotation));
        }
    }
    if (result != 0) return fail_page(result);
    page_acc_free(&g_page_acc);
    return 0;
}

}  // namespace

int route_band(unsigned char* raster, int raster_bytes, const BandInfo& info, ParamNode* list,
               EncodeBandFn encode) {
    Raster owned(raster);
    const int color_code = band_color_code(list);
    const long rotation = band_rotation(list);
    if (rotation == 0 && color_code != kColorAuto) {
        return encode(owned.release(), &info, list, color_code, 0);
    }
    const int put = collect_band(std::move(owned), raster_bytes, info, rotation, color_code);
    if (put != 0) return put;
    if (info.nowBandPos != info.totalBandNum - 1) return 0;
    return emit_page(list, color_code, info.resolution, encode);
}

int band_command(ModuleFds* fds, int size, ParamNode* list) {
    if (fds == nullptr || list == nullptr || size < 0) return -1;
    std::string header;
    try {
        header.resize(static_cast<size_t>(size));
    } catch (const std::bad_alloc&) {
        return -1;
    }
    const int header_read = read_full(fds->cmd_fd, header.data(), size);
    if (header_read != 0) return header_read;
    const std::optional<BandInfo> info = parse_band_header(header);
    if (!info) return -1;
    const std::optional<int> raster_bytes = band_raster_bytes(*info);
    if (!raster_bytes) return -1;
    // read_full fills every byte or fails, so the buffer needs no clearing.
    Raster raster(band_buffer_cleared(static_cast<uint64_t>(*raster_bytes), 0));
    if (!raster) return -1;
    const int raster_read = read_full(fds->data_fd, raster.get(), *raster_bytes);
    if (raster_read != 0) return raster_read;
    return route_band(raster.release(), *raster_bytes, *info, list, encode_band);
}
