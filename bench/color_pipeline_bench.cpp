// SPDX-License-Identifier: Apache-2.0
// Speed of the module's per-band colour pipeline and page encoding on an A4
// page at 600 dpi (4958 x 7016 RGB pixels) in bands of 64 lines, CMYK 2-bit
// colour and mono, with the stand-in colour and encoder libraries: every band
// is allocated as the band reader would, run through run_color_pipeline (or
// encode_band) and freed. Reported per page in thread CPU time (the machine
// is shared), as a ratio to a memcpy of the page's RGB bytes timed the same
// way in the same run (counter "x_memcpy"), and with the
// minor page faults a page costs (counter "faults"): per-band buffers must be
// recycled by the allocator, not faulted in afresh.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "color_pipeline.h"
#include "job.h"
#include "page_encoding.h"

namespace {

constexpr uint32_t kWidth = 4958, kHeight = 7016, kBand = 64;
constexpr uint32_t kBpl = kWidth * 3;

// Thread CPU time in seconds.
double cpu_seconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

std::vector<unsigned char> make_page() {
    std::vector<unsigned char> page(size_t{kBpl} * kHeight);
    for (size_t i = 0; i < page.size(); ++i)
        page[i] = static_cast<unsigned char>((i * 2654435761u) >> 13);
    return page;
}

double memcpy_seconds(const std::vector<unsigned char>& page) {
    std::vector<unsigned char> dst(page.size());
    double best = 1e9;
    for (int i = 0; i < 3; ++i) {
        const double start = cpu_seconds();
        std::memcpy(dst.data(), page.data(), page.size());
        benchmark::DoNotOptimize(dst.data());
        best = std::min(best, cpu_seconds() - start);
    }
    return best;
}

long minor_faults() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_minflt;
}

// A parameter list made of name/value pairs; released by param_list_free.
ParamNode* make_list(const std::vector<std::pair<std::string, std::string>>& pairs) {
    ParamNode* head = nullptr;
    for (auto it = pairs.rbegin(); it != pairs.rend(); ++it) {
        auto* n = static_cast<ParamNode*>(std::calloc(1, sizeof(ParamNode)));
        *n = ParamNode{strdup(it->first.c_str()), strdup(it->second.c_str()), head};
        head = n;
    }
    return head;
}

BandInfo band_info(uint32_t pos) {
    BandInfo info{};
    info.cupsWidth = kWidth;
    info.cupsHeight = kHeight;
    info.cupsBytesPerLine = kBpl;
    info.dstWidth = kWidth;
    info.dstHeight = kHeight;
    info.totalBandNum = static_cast<int32_t>((kHeight + kBand - 1) / kBand);
    info.nowBandPos = static_cast<int32_t>(pos);
    info.bandheight = static_cast<int32_t>(std::min(kBand, kHeight - pos * kBand));
    info.resolution = 600;
    return info;
}

// The band's raster as the band reader hands it over: a fresh malloc'd copy.
unsigned char* band_raster(const std::vector<unsigned char>& page, const BandInfo& info) {
    const size_t bytes = size_t(info.bandheight) * kBpl;
    auto* r = static_cast<unsigned char*>(std::malloc(bytes));
    std::memcpy(r, page.data() + size_t(info.nowBandPos) * kBand * kBpl, bytes);
    return r;
}

void report(benchmark::State& state, double seconds, long faults, double copy) {
    const double pages = static_cast<double>(state.iterations());
    state.counters["ms_page"] = seconds / pages * 1e3;
    state.counters["x_memcpy"] = seconds / pages / copy;
    state.counters["faults"] = static_cast<double>(faults) / pages;
}

void BM_ColorPipeline(benchmark::State& state) {
    const int color_mode = static_cast<int>(state.range(0));
    static const std::vector<unsigned char> page = make_page();
    const double copy = memcpy_seconds(page);
    ParamNode* list = make_list({{"KVPrinterName", "bench"},
                                 {"KVColorMode", color_mode == 1 ? "mono" : "color"},
                                 {"KVPrtColorSpace", "CMYK"},
                                 {"PageSize", "A4"}});
    ColorContext ctx{nullptr, nullptr, nullptr, nullptr, -1};
    int bpp = 1, planes = 1;
    raster_format(list, color_mode, &bpp, &planes);
    double seconds = 0;
    long faults = 0;
    for (auto _ : state) {
        const long f0 = minor_faults();
        const double start = cpu_seconds();
        color_init(list, &ctx, color_mode, kWidth, 600);
        for (uint32_t pos = 0; pos * kBand < kHeight; ++pos) {
            const BandInfo info = band_info(pos);
            unsigned char* r = band_raster(page, info);
            benchmark::DoNotOptimize(run_color_pipeline(&r, &info, bpp, planes, color_mode != 1,
                                                        ctx.matching, ctx.conversion,
                                                        ctx.halftone));
            std::free(r);
        }
        seconds += cpu_seconds() - start;
        faults += minor_faults() - f0;
    }
    report(state, seconds, faults, copy);
    color_release(ctx.matching, ctx.conversion, ctx.halftone, nullptr, 0);
    param_list_free(list);
}
BENCHMARK(BM_ColorPipeline)
    ->Arg(2)
    ->Arg(1)
    ->ArgNames({"color_mode"})
    ->Unit(benchmark::kMillisecond);

// Whole pages through encode_band into the stand-in encoder, whose printer
// data go to /dev/null.
void BM_EncodePage(benchmark::State& state) {
    static const std::vector<unsigned char> page = make_page();
    const double copy = memcpy_seconds(page);
    ParamNode* list = make_list({{"KVPrinterName", "bench"},
                                 {"KVColorMode", "color"},
                                 {"KVPrtColorSpace", "CMYK"},
                                 {"KVOptDevType", "2"},
                                 {"KVOutputAdjustment", "False"},
                                 {"PageSize", "A4"}});
    std::fflush(stdout);
    const int saved = dup(STDOUT_FILENO);
    const int null_fd = open("/dev/null", O_WRONLY);
    dup2(null_fd, STDOUT_FILENO);
    close(null_fd);
    ModuleFds fds{-1, -1};
    start_job(&fds, list);
    double seconds = 0;
    long faults = 0;
    for (auto _ : state) {
        const long f0 = minor_faults();
        const double start = cpu_seconds();
        for (uint32_t pos = 0; pos * kBand < kHeight; ++pos) {
            const BandInfo info = band_info(pos);
            if (encode_band(band_raster(page, info), &info, list, 2, 0) != 0) {
                state.SkipWithError("encode_band failed");
                break;
            }
        }
        seconds += cpu_seconds() - start;
        faults += minor_faults() - f0;
    }
    end_job();
    std::fflush(stdout);
    dup2(saved, STDOUT_FILENO);
    close(saved);
    report(state, seconds, faults, copy);
    param_list_free(list);
}
BENCHMARK(BM_EncodePage)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
