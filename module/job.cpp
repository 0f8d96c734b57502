// SPDX-License-Identifier: Apache-2.0
// Job lifecycle of the raster module.
//
// Points the protocol leaves open, settled here:
// - end_job with no encoder instance open returns -1: command 3 before any
//   successful start reports a failed job (exit 1), never a printed one. Any
//   colour context is still released, so repeated calls stay safe.
// - cancel_job with no encoder instance open does nothing: the library is
//   never handed a null handle.
// - A second start of job is preceded by end_job and the release of the
//   first list in the command loop, so nothing of the first job leaks.
// - The colour context is released by end_job only, never by the program's
//   exit: after a failure that does not end the job (a refused band header)
//   the process exits with the job open, and the context must then still
//   hold the calibration data and colour handles it owns, as the encoder
//   handle and the page being assembled stay with their globals.
#include "job.h"

#include <unistd.h>

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>

#include "color_pipeline.h"
#include "read_write_all.h"
#include "zuoef.h"
#include "zutint.h"

void* g_encoder = nullptr;
ColorContext* g_color_ctx = nullptr;

namespace {

// Base-10 value of a list entry, clamped to int; 0 when absent.
int param_int(ParamNode* list, const char* name) {
    ParamNode* node = param_find(list, name);
    if (node == nullptr || node->value == nullptr) return 0;
    long value = std::strtol(node->value, nullptr, 10);
    if (value > INT_MAX) return INT_MAX;
    if (value < INT_MIN) return INT_MIN;
    return static_cast<int>(value);
}

// The calibration index as the colour library keeps it: 16 bits.
int16_t calib_index_of(int calib_type) {
    return static_cast<int16_t>(static_cast<int64_t>(calib_type) - 1);
}

void release_calibration(int calib_type, void* calib_data) {
    if (calib_data != nullptr) zuctFreeCalib(calib_index_of(calib_type), calib_data);
}

bool open_color_context(void* calib_data, int calib_type) {
    std::unique_ptr<ColorContext> ctx;
    try {
        ctx = std::make_unique<ColorContext>();
    } catch (const std::bad_alloc&) {
        return false;
    }
    ctx->calib_data = calib_data;
    ctx->calib_index = calib_index_of(calib_type);
    g_color_ctx = ctx.release();  // owned through g_color_ctx until end_job
    return true;
}

}  // namespace

int read_full(int fd, void* buf, int count) {
    if (count == 0) return 0;
    if (count < 0 || buf == nullptr) return -1;
    const auto want = static_cast<size_t>(count);
    return read_all(fd, buf, want) == want ? 0 : -1;
}

int start_job(ModuleFds* fds, ParamNode* list) {
    if (fds == nullptr || list == nullptr) return -1;
    ParamNode* printer = param_find(list, "KVPrinterName");
    void* handle = printer == nullptr ? nullptr : zuoefInit(printer->value, 1);
    if (handle == nullptr) {
        end_job();
        return -1;
    }
    g_encoder = handle;
    int dev_type = param_int(list, "KVOptDevType");
    int calib_type = param_int(list, "KVOptCalibType");
    void* blocks[2] = {nullptr, nullptr};
    int result = zuoefStartJob(g_encoder, list, dev_type, calib_type, blocks);
    std::free(blocks[0]);
    if (result != 0) {
        release_calibration(calib_type, blocks[1]);
        end_job();
        return result;
    }
    if (!open_color_context(blocks[1], calib_type)) {
        release_calibration(calib_type, blocks[1]);
        end_job();
        return -1;
    }
    return 0;
}

int end_job() {
    if (g_color_ctx != nullptr) {
        const std::unique_ptr<ColorContext> ctx(g_color_ctx);
        g_color_ctx = nullptr;
        color_release(ctx->matching, ctx->conversion, ctx->halftone, ctx->calib_data,
                      ctx->calib_index);
    }
    if (g_encoder == nullptr) return -1;
    void* handle = g_encoder;
    g_encoder = nullptr;
    zuoefEndJob(handle);
    return zuoefTerm(handle);
}

void cancel_job() {
    if (g_encoder != nullptr) zuoefCancelJob(g_encoder);
}
