// SPDX-License-Identifier: Apache-2.0
// The caller of kvrasterpdl gives up part-way: it closes its command or data
// descriptor in the middle of a command header, a band header or a band's
// raster, while the other descriptor may stay open. The module must end the
// job with status 1 on its own (never wait for bytes that cannot come) and
// never end a page it did not receive whole. A page that is collected before
// encoding (turned) never reaches the encoder unfinished; a direct page is
// streamed band by band, so its first bands have already been handed on.
#include <gtest/gtest.h>

#include <string>

#include "band_header.h"
#include "fault_module_process.h"
#include "module_runner.h"

namespace {

constexpr int kWidth = 4, kHeight = 10, kLine = 12, kBandLines = 4;

std::string band(int pos) {
    const int lines = std::min(kBandLines, kHeight - pos * kBandLines);
    BandInfo band = page_band_header(kWidth, kHeight, 600, kBandLines);
    band.dstWidth = 40;
    band.dstHeight = 100;
    band.nowBandPos = pos;
    band.bandheight = lines;
    return packet(2, band_header_text(band));
}

std::string raster(int pos) {
    const int lines = std::min(kBandLines, kHeight - pos * kBandLines);
    return std::string(static_cast<size_t>(lines * kLine), '\x5a');
}

const std::string kStart = packet(1, "1");
const std::string kPage = band(0) + band(1) + band(2);
const std::string kPageRaster = raster(0) + raster(1) + raster(2);

enum class Closes { commands, data, both };

TEST(FaultCaller, ClosingADescriptorMidJobEndsItWithStatus1) {
    const char* turned = "PageSize=A4 KVColorMode=color";
    const char* direct = "PageSize=Letter KVColorMode=color";
    struct Row {
        const char* name;
        const char* options;
        std::string commands;
        std::string data;
        Closes closes;
        int pages_started;
        int pages_ended;
    } rows[] = {
        {"mid command header", turned, kStart + band(0).substr(0, 3), "", Closes::commands, 0, 0},
        {"mid band header", turned, kStart + band(0).substr(0, 20), "", Closes::commands, 0, 0},
        {"mid raster of a direct band", direct, kStart + band(0), raster(0).substr(0, 20),
         Closes::data, 0, 0},
        {"mid raster of a direct page's last band", direct, kStart + kPage,
         raster(0) + raster(1) + raster(2).substr(0, 5), Closes::data, 1, 0},
        {"mid raster of a turned page after a whole one", turned, kStart + kPage + band(0),
         kPageRaster + raster(0).substr(0, 30), Closes::data, 1, 1},
        {"after a whole page, without end of job", turned, kStart + kPage, kPageRaster,
         Closes::both, 1, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        kvfault::RasterModule module(kvfault::module_setup(row.options, fixture("module_job.ppd")));
        ASSERT_TRUE(module.started());
        module.send_data(row.data);
        module.send_commands(row.commands);
        if (row.closes != Closes::data) module.close_commands();
        if (row.closes != Closes::commands) module.close_data();
        EXPECT_EQ(module.wait(), 1);
        EXPECT_EQ(module.calls_of("zuoefStartPage"), row.pages_started);
        EXPECT_EQ(module.calls_of("zuoefEndPage"), row.pages_ended);
        if (row.pages_started == 0) {
            EXPECT_EQ(module.output(), "");
        }
    }
}

}  // namespace
