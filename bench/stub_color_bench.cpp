// SPDX-License-Identifier: Apache-2.0
// Speed of the stand-in colour library on an A4 page at 600 dpi, called band
// by band and line by line as the module calls it: matching, conversion and
// halftoning to 2 bits, in colour (four planes) and mono. Reported per page
// and as a ratio to a memcpy of the page's RGB bytes timed in the same run
// (counter "x_memcpy"). Goal: tens of milliseconds a page, not hundreds.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <vector>

#include "zutint.h"

namespace {

constexpr size_t kWidth = 4958, kHeight = 7016, kBand = 128;
constexpr int kDepthBit = 0x80, kMonoBit = 2;

using Clock = std::chrono::steady_clock;

std::vector<uint8_t> make_page() {
    std::vector<uint8_t> page(kWidth * kHeight * 3);
    for (size_t i = 0; i < page.size(); ++i)
        page[i] = static_cast<uint8_t>((i * 2654435761u) >> 13);
    return page;
}

double memcpy_seconds(const std::vector<uint8_t>& page) {
    std::vector<uint8_t> dst(page.size());
    double best = 1e9;
    for (int i = 0; i < 3; ++i) {
        auto start = Clock::now();
        std::memcpy(dst.data(), page.data(), page.size());
        benchmark::DoNotOptimize(dst.data());
        best = std::min(best, std::chrono::duration<double>(Clock::now() - start).count());
    }
    return best;
}

struct Engines {
    void* matching;
    void* conversion;
    void* halftone;
};

Engines open_engines(bool color) {
    const int mode = color ? 1 : 0, flags = kDepthBit | (color ? 0 : kMonoBit);
    const MatchingRecord rec{1, 4, 1, 0, 0};
    uint8_t shared[ZU_SHARED_BLOCK_SIZE] = {};
    return {zucmsInitialize("bench", color ? 2 : 1, 600, &rec, &rec, &rec, shared, 0x6000, "/d"),
            zuctInitialize2("bench", mode, 0, 9, flags, flags, flags, 0xFFFF, nullptr, shared,
                            0x6000, "/d"),
            zuhtInitialize("bench", mode, 0, 9, flags, 0, kWidth, 0x6000, "/d")};
}

// One page through the three stages, with the module's buffer sizes.
void colour_page(const std::vector<uint8_t>& page, bool color, const Engines& e) {
    const size_t sm = color ? 3 * kWidth : kWidth, w16 = (kWidth + 15) / 16 * 16;
    const size_t sc = color ? 4 * w16 : w16, p = (2 * kWidth + 127) / 128 * 16;
    const size_t planes = color ? 4 : 1;
    std::vector<uint8_t> matched(2 * kBand * sm), converted(kBand * sc), copy(sc);
    std::vector<uint8_t> out(kBand * p * planes);
    for (size_t y0 = 0; y0 < kHeight; y0 += kBand) {
        const size_t lines = std::min(kBand, kHeight - y0);
        const int w = static_cast<int>(kWidth);
        for (size_t i = 0; i < lines; ++i)
            zucmsMatchLine(e.matching, &page[(y0 + i) * 3 * kWidth], &matched[i * sm], w, 2,
                           color ? 0 : 3);
        for (size_t i = 0; i < lines; ++i) {
            if (color)
                zuctConvertLine(e.conversion, &matched[i * sm], &converted[i * sc], w, 0, 2, 0, w);
            else
                zuctGrayToKLine(e.conversion, &matched[i * sm], &converted[i * sc], w, 2, 2, 0, w);
        }
        for (size_t i = 0; i < lines; ++i) {
            std::memcpy(copy.data(), &converted[i * sc], sc);
            for (size_t j = 0; j < planes; ++j) {
                uint8_t* dst = &out[(i * planes + j) * p];
                zuhtConvertLine(e.halftone, copy.data(), dst, static_cast<int>(j),
                                static_cast<int>(y0 + i), 2, static_cast<int>(j) + 1, dst);
            }
        }
        benchmark::DoNotOptimize(out.data());
    }
}

void BM_ColourPage(benchmark::State& state) {
    const bool color = state.range(0) != 0;
    static const std::vector<uint8_t> page = make_page();
    const double copy = memcpy_seconds(page);
    Engines e = open_engines(color);
    double total = 0;
    for (auto _ : state) {
        auto start = Clock::now();
        colour_page(page, color, e);
        total += std::chrono::duration<double>(Clock::now() - start).count();
    }
    zuhtTerminate(e.halftone);
    zuctTerminate(e.conversion);
    zucmsTerminate(e.matching);
    const double per_page = total / static_cast<double>(state.iterations());
    state.counters["ms_per_page"] = per_page * 1e3;
    state.counters["x_memcpy"] = per_page / copy;
}

}  // namespace

BENCHMARK(BM_ColourPage)->Arg(1)->Arg(0)->ArgName("colour")->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
