// SPDX-License-Identifier: Apache-2.0
// encode_band: page start at a page's first band, colour pipeline, raster and
// companion data to the encoder, page end after the last band. Every failure
// that ends the job calls end_job, which the caller may repeat.
#include "page_encoding.h"

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "color_params.h"
#include "color_pipeline.h"
#include "job.h"
#include "zuoef.h"

namespace {

constexpr unsigned char kInterpFill = 0xFF;
constexpr unsigned char kAttributeFill = 0x11;
// No companion buffer exceeds what one band's raster may hold.
constexpr uint64_t kMaxBandBytes = INT_MAX;

// Ends the job after a failure and hands the failure on.
int fail(int status) {
    end_job();
    return status;
}

int start_page(const BandInfo& info, ParamNode* list, int color_mode, int rotation) {
    if (color_init(list, g_color_ctx, color_mode, info.cupsWidth, info.resolution) != 0) return -1;
    int bpp = 1;
    int planes = 1;
    raster_format(list, color_mode, &bpp, &planes);
    const char* size = param_value(list, "PageSize");
    std::unique_ptr<char, decltype(&std::free)> size_copy(strdup(size ? size : "A4"), &std::free);
    if (!size_copy) return -1;
    PageInfo page{};
    page.width = info.cupsWidth;
    page.height = info.cupsHeight;
    page.format = raster_format_code(bpp, planes);
    page.rotation = rotation;
    page.dstWidth = info.dstWidth;
    page.dstHeight = info.dstHeight;
    page.marginX = info.marginX;
    page.marginY = info.marginY;
    page.pageSize = size_copy.get();
    return zuoefStartPage(g_encoder, &page);
}

// The companion data of a kind is one byte value throughout, in every band
// of the job, and the encoder only reads it: one buffer per kind, filled when
// it is made and made again only when a band needs more bytes, serves every
// band instead of a fresh fill of each band's companion bytes.
class CompanionData {
  public:
    explicit CompanionData(unsigned char fill) : fill_(fill) {}

    // `bytes` bytes all set to the fill, or null when they cannot be made.
    const unsigned char* get(uint64_t bytes) {
        if (bytes == 0 || bytes > kMaxBandBytes) return nullptr;
        if (bytes > bytes_) {
            data_.reset();
            bytes_ = 0;
            data_.reset(static_cast<unsigned char*>(std::malloc(bytes)));
            if (!data_) return nullptr;
            std::memset(data_.get(), fill_, bytes);
            bytes_ = bytes;
        }
        return data_.get();
    }

  private:
    struct Free {
        void operator()(unsigned char* p) const { std::free(p); }
    };
    unsigned char fill_;
    uint64_t bytes_ = 0;
    std::unique_ptr<unsigned char, Free> data_;
};

CompanionData g_interp_data(kInterpFill);
CompanionData g_attribute_data(kAttributeFill);

struct BandOutput {
    const unsigned char* data;
    int line_bytes;
    bool interp;     // device type 2: interpolation data follows
    bool attribute;  // output adjustment off: attribute data follows
};

// Sends the band's lines and its companion data; the first non-zero status
// ends the band. -1 when a companion buffer that must be sent cannot be made.
int send_band(const BandInfo& info, const BandOutput& out) {
    const int lines = info.bandheight;
    int rc = zuoefRasterData(g_encoder, out.data, out.line_bytes, 0, lines, nullptr);
    if (rc != 0) return rc;
    const uint32_t half = (info.cupsWidth + 1) / 2;
    const uint32_t attr_len = (half + 3) / 4 * 4;
    if (out.interp) {
        const unsigned char* interp = g_interp_data.get(uint64_t{half} * uint64_t(lines));
        if (interp != nullptr) {
            rc = zuoefInterpData(g_encoder, interp, static_cast<int>(half), 0, lines, nullptr);
            if (rc != 0) return rc;
        } else if (!out.attribute) {
            return -1;
        }
    }
    if (out.attribute) {
        const unsigned char* attr = g_attribute_data.get(uint64_t{attr_len} * uint64_t(lines));
        if (attr == nullptr) return -1;
        rc = zuoefAttributeData(g_encoder, attr, static_cast<int>(attr_len), 0, lines, nullptr);
    }
    return rc;
}

}  // namespace

int encode_band(unsigned char* raster, const BandInfo* info, ParamNode* list, int color_mode,
                int rotation) {
    BandBuffer band(raster);
    if (!band || info == nullptr || list == nullptr) return -1;
    // A band whose raster cannot be read safely for its geometry ends the job
    // like any other band that cannot be encoded.
    if (g_color_ctx == nullptr || !band_geometry_ok(*info)) {
        band.reset();
        return fail(-1);
    }
    const bool interp = param_int(list, "KVOptDevType", 0) == 2;
    const bool attribute = equals_nocase(param_value(list, "KVOutputAdjustment"), "False");
    if (info->nowBandPos == 0) {
        const int rc = start_page(*info, list, color_mode, rotation);
        if (rc != 0) {
            band.reset();
            return fail(rc);
        }
    }
    int bpp = 1;
    int planes = 1;
    raster_format(list, color_mode, &bpp, &planes);
    unsigned char* held = band.release();
    const ColorContext& ctx = *g_color_ctx;
    const int n = run_color_pipeline(&held, info, bpp, planes, color_mode != 1, ctx.matching,
                                     ctx.conversion, ctx.halftone);
    band.reset(held);
    if (n > 0 && band) {
        const int rc = send_band(*info, {band.get(), n, interp, attribute});
        if (rc != 0) {
            band.reset();
            return fail(rc);
        }
    }
    band.reset();
    if (int64_t{info->nowBandPos} == int64_t{info->totalBandNum} - 1) {
        const int rc = zuoefEndPage(g_encoder);
        if (rc != 0) return fail(rc);
    }
    return 0;
}
