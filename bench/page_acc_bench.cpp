// SPDX-License-Identifier: Apache-2.0
// Page accumulator speed on A4 at 600 dpi and A3 at 1200 dpi: quarter-turn and
// half-turn assembly of a whole page and the grey inspection alone, each also
// reported as a ratio to a memcpy of the same bytes timed in the same run
// (counter "x_memcpy", on thread CPU time; goals: quarter turn <= 5, half turn <= 3, grey <= 1).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <memory>
#include <vector>

#include "page_acc.h"
#include "page_acc_grey.h"
#include "page_acc_memory.h"
#include "raster_commands.h"

namespace {

struct PageSize {
    uint64_t width;
    uint64_t height;
};
constexpr PageSize kA4At600{4958, 7016};
constexpr PageSize kA3At1200{14032, 19842};

// Thread CPU time: the machine is shared, and wall time counts the others too.
struct Clock {
    using time_point = double;
    static double now() {
        timespec ts{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
        return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
    }
};

double seconds_since(double start) {
    return Clock::now() - start;
}

// A grey page as sent, filled so that no page of it is left untouched.
std::vector<unsigned char> make_source(const PageSize& size) {
    std::vector<unsigned char> page(size.width * size.height * 3);
    for (size_t i = 0; i < page.size(); ++i) page[i] = static_cast<unsigned char>(i / 3 * 7);
    return page;
}

// Best of a few copies of the page into page memory, already faulted in.
double memcpy_seconds(const std::vector<unsigned char>& source) {
    unsigned char* dst = page_memory_acquire(source.size());
    std::memcpy(dst, source.data(), source.size());
    double best = 1e9;
    for (int i = 0; i < 5; ++i) {
        const auto start = Clock::now();
        std::memcpy(dst, source.data(), source.size());
        benchmark::DoNotOptimize(dst);
        benchmark::ClobberMemory();
        best = std::min(best, seconds_since(start));
    }
    page_memory_release(dst);
    return best;
}

// Creates the accumulator, puts every band, takes the page out, frees it. No
// grey inspection here (a turn for the paper feed); it is measured alone.
void assemble(const PageSize& size, uint32_t rotation, const std::vector<unsigned char>& source) {
    const uint64_t line = size.width * 3;
    PageAccumulator* acc = page_acc_new(size.height, size.width, line, kBandHeight, rotation, 0, 0,
                                        0, 0, 0, nullptr, kBandHeight);
    for (uint64_t k = 0; k * kBandHeight < size.height; ++k) {
        const uint64_t lines = std::min<uint64_t>(kBandHeight, size.height - k * kBandHeight);
        page_acc_put_band(acc, source.data() + k * kBandHeight * line, lines * line, k);
    }
    unsigned char* pixels = nullptr;
    page_acc_get_page(acc, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &pixels, nullptr,
                      nullptr, nullptr, nullptr, nullptr, nullptr);
    benchmark::DoNotOptimize(pixels);
    page_acc_free(&acc);
}

void report(benchmark::State& state, double total, double copy, uint64_t bytes) {
    const double per_iteration = total / static_cast<double>(state.iterations());
    state.counters["x_memcpy"] = per_iteration / copy;
    state.counters["memcpy_ms"] = copy * 1e3;
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}

void BM_Assemble(benchmark::State& state, PageSize size, uint32_t rotation) {
    const auto source = make_source(size);
    const double copy = memcpy_seconds(source);
    assemble(size, rotation, source);  // faults the kept page memory in once
    double total = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        assemble(size, rotation, source);
        total += seconds_since(start);
    }
    report(state, total, copy, source.size());
}

void BM_GreyInspection(benchmark::State& state, PageSize size) {
    const auto source = make_source(size);
    std::vector<unsigned char> grey(source.size());
    for (size_t i = 0; i < grey.size(); ++i) grey[i] = static_cast<unsigned char>(i / 3);
    const double copy = memcpy_seconds(source);
    double total = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        bool all = true;
        for (uint64_t y = 0; y < size.height; ++y) {
            all &= pixels_all_grey(grey.data() + y * size.width * 3, size.width);
        }
        benchmark::DoNotOptimize(all);
        total += seconds_since(start);
    }
    report(state, total, copy, grey.size());
}

void BM_Memcpy(benchmark::State& state, PageSize size) {
    const auto source = make_source(size);
    unsigned char* dst = page_memory_acquire(source.size());
    std::memcpy(dst, source.data(), source.size());
    for (auto _ : state) {
        std::memcpy(dst, source.data(), source.size());
        benchmark::ClobberMemory();
    }
    page_memory_release(dst);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * source.size()));
}

}  // namespace

BENCHMARK_CAPTURE(BM_Memcpy, A4_600, kA4At600)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Assemble, QuarterTurn_A4_600, kA4At600, 1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Assemble, HalfTurn_A4_600, kA4At600, 2)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Assemble, NoTurn_A4_600, kA4At600, 0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_GreyInspection, A4_600, kA4At600)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Memcpy, A3_1200, kA3At1200)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Assemble, QuarterTurn_A3_1200, kA3At1200, 1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Assemble, HalfTurn_A3_1200, kA3At1200, 2)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_GreyInspection, A3_1200, kA3At1200)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
