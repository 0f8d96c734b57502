// SPDX-License-Identifier: Apache-2.0
// A page too large for the memory the module may use, on the paths that
// collect whole pages (a turn for the feed direction, colour inspection): the
// page store cannot be had, and the job must end with status 1 instead of the
// module being killed or crashing on a null page. The size stays under the
// page accumulator's own cap, so it is the memory that refuses it.
#include <gtest/gtest.h>

#include <string>

#include "band_header.h"
#include "fault_module_process.h"
#include "module_runner.h"

namespace {

// 20000 x 30000 pixels of 3 bytes: 1.8 GB, above the 1 GiB the module gets.
constexpr int kWidth = 20000, kHeight = 30000, kLine = 3 * kWidth;
constexpr rlim_t kMemory = rlim_t{1} << 30;

std::string first_band() {
    BandInfo band = page_band_header(kWidth, kHeight, 600, 1);
    band.bandheight = 1;
    return packet(2, band_header_text(band));
}

kvfault::ModuleSetup limited(const char* options) {
    kvfault::ModuleSetup setup = kvfault::module_setup(options, fixture("module_job.ppd"));
#ifdef KV_SANITIZED
    // The sanitizers reserve far more address space than any limit would
    // leave; their allocator is told to refuse what the limit would refuse.
    const char* inherited = std::getenv("ASAN_OPTIONS");
    setup.env.emplace_back(
        "ASAN_OPTIONS",
        std::string(inherited != nullptr ? inherited : "") +
            ":allocator_may_return_null=1:max_allocation_size_mb=" + std::to_string(kMemory >> 20));
#else
    setup.address_space = kMemory;
#endif
    return setup;
}

TEST(FaultMemory, PageTooLargeForMemoryFailsTheJob) {
    for (const char* options :
         {"PageSize=A4 KVColorMode=color", "PageSize=Letter KVColorMode=Auto"}) {
        SCOPED_TRACE(options);
        kvfault::RasterModule module(limited(options));
        ASSERT_TRUE(module.started());
        module.send_data(std::string(kLine, '\x10'));
        module.send_commands(packet(1, "1") + first_band() + packet(3));
        EXPECT_EQ(module.wait(), 1);
        EXPECT_EQ(module.calls_of("zuoefStartPage"), 0);
        EXPECT_EQ(module.output(), "");
    }
}

}  // namespace
