// SPDX-License-Identifier: Apache-2.0
// Bands through kvrasterpdl as a process: a turned page and a direct page reach
// the encoder with the right geometry, and every band header or raster that
// cannot be trusted ends the job with status 1 before any page is started.
// The refusals come after a started job, whose calibration data and colour
// handles are still held at exit: the sanitizer build checks that nothing of
// the job is lost then.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "band_header.h"
#include "module_runner.h"

namespace {

// Builds the two byte streams of a print job, runs the module on them and reads the encoder calls
// it recorded. A Band holds the header values of one band, and Stream turns each one into a
// command packet plus raster bytes. run() puts the job start and end around the packets and adds
// the PPD and options. page_starts() and field() then pick the page geometry out of the recorded
// calls, which the tests compare along with the exit status.
struct Band {
    // The default page has 10 lines of 4 pixels at 3 bytes each, so 12 bytes per line. With 4
    // lines to a band it takes three bands of 4, 4 and 2 lines.
    uint32_t width = 4, height = 10, bpl = 12;
    int total = 3, pos = 0, band_height = 4;
    std::string raw;  // when set, the whole header text
};

// A non-empty raw text replaces the built header, and the other fields then only set the default
// amount of raster. The target size of 40 x 100 is uneven so that a swap of its sides shows.
std::string header(const Band& b) {
    if (!b.raw.empty()) return b.raw;
    return band_header_text({.cupsWidth = b.width,
                             .cupsHeight = b.height,
                             .cupsBytesPerLine = b.bpl,
                             .dstWidth = 40,
                             .dstHeight = 100,
                             .marginX = 1,
                             .marginY = 2,
                             .totalBandNum = b.total,
                             .nowBandPos = b.pos,
                             .bandheight = b.band_height,
                             .resolution = 600});
}

Band band_with(void (*edit)(Band&)) {
    Band b;
    edit(b);
    return b;
}

// Command packet and raster of one band; `raster_bytes` < 0: as the header says.
struct Stream {
    std::string commands;
    std::string data;
    // Widening to long before the multiplication keeps the sign and the size: -4 lines of 12 bytes
    // give -48, clamped to 0, and 4096 lines of 1 MiB are cut to 65536 bytes.
    void band(const Band& b, long raster_bytes = -1) {
        const std::string text = header(b);
        commands += packet(2, text);
        // Headers that must be refused may announce far more than is worth sending.
        if (raster_bytes < 0) raster_bytes = std::clamp(long(b.band_height) * b.bpl, 0L, 65536L);
        // The pattern repeats every 7 bytes, so neighbouring 12-byte lines differ.
        for (long i = 0; i < raster_bytes; ++i) data += char(0x40 + i % 7);
    }
    void page(Band b) {
        for (b.pos = 0; b.pos < b.total; ++b.pos) {
            Band this_band = b;
            // The last band gets what is left of the page: at position 2, min(4, 10 - 8) = 2
            // lines. The change is made on a copy so that b keeps the full band height for the
            // next position.
            this_band.band_height = std::min<int>(b.band_height, b.height - b.pos * b.band_height);
            band(this_band);
        }
    }
};

ModuleRun run(const Stream& s, const std::string& options, bool end = true) {
    ModuleJob job;
    job.command_bytes = packet(1, "1") + s.commands + (end ? packet(3) : "");
    job.data_bytes = s.data;
    job.ppd = fixture("module_job.ppd");
    job.options = "KVJobAccount=acct " + options;
    return run_module(job);
}

std::vector<std::string> page_starts(const ModuleRun& r) {
    std::vector<std::string> out;
    for (const std::string& call : r.calls()) {
        if (call.rfind("zuoefStartPage", 0) == 0) out.push_back(call);
    }
    return out;
}

// Index 0 is the call's name and its arguments follow, split by tabs. The line must hold at least
// index tabs, since a failed find plus 1 is 0 and the search would start over.
std::string field(const std::string& line, int index) {
    size_t start = 0;
    for (int i = 0; i < index; ++i) start = line.find('\t', start) + 1;
    return line.substr(start, line.find('\t', start) - start);
}

TEST(BandProcess, TurnedAndDirectPages) {
    struct Case {
        const char* name;
        const char* options;
        const char* width;
        const char* height;
        const char* rotation;
        const char* dst_width;
    };
    // The fixture's feed direction turns A4 clockwise and leaves Letter alone.
    const Case cases[] = {
        {"A4 turned", "PageSize=A4 KVColorMode=color", "10", "4", "1", "100"},
        {"Letter direct", "PageSize=Letter KVColorMode=color", "4", "10", "0", "40"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Stream s;
        s.page(Band{});
        const ModuleRun r = run(s, c.options);
        EXPECT_EQ(r.status, 0);
        const auto starts = page_starts(r);
        ASSERT_EQ(starts.size(), 1u);
        EXPECT_EQ(field(starts[0], 1), c.width);
        EXPECT_EQ(field(starts[0], 2), c.height);
        EXPECT_EQ(field(starts[0], 4), c.rotation);
        EXPECT_EQ(field(starts[0], 5), c.dst_width);
        const auto calls = r.calls();
        EXPECT_NE(std::find(calls.begin(), calls.end(), "zuoefEndPage"), calls.end());
    }
}

TEST(BandProcess, UntrustworthyBandsEndTheJob) {
    struct Case {
        const char* name;
        const char* options;
        Stream stream;
    };
    auto one = [](Band b, long raster = -1) {
        Stream s;
        s.band(b, raster);
        return s;
    };
    // The first band is good, so the refusal must come from comparing the second with it. These
    // rows all use the turned page, where one accepted band has not yet started a page.
    auto first_then = [](Band later) {
        Stream s;
        s.band(Band{});
        s.band(later);
        return s;
    };
    const char* turned = "PageSize=A4 KVColorMode=color";
    const char* direct = "PageSize=Letter KVColorMode=color";
    const Case cases[] = {
        {"bandheight 0", turned, one(band_with([](Band& b) { b.band_height = 0; }))},
        {"negative bandheight", direct, one(band_with([](Band& b) { b.band_height = -4; }))},
        {"line shorter than its pixels", direct, one(band_with([](Band& b) { b.bpl = 11; }))},
        {"raster wraps 32 bits", direct, one(band_with([](Band& b) {
             // 65536 x 65536 is 2^32, which is 0 in 32 bits. Width 0 keeps the line-length rule
             // from refusing the band first.
             b.width = 0;
             b.bpl = 65536;
             b.band_height = 65536;
         }))},
        {"raster above INT_MAX", turned, one(band_with([](Band& b) {
             // 2^20 bytes times 4096 lines is 2^32, while the 3 bytes of the single pixel fit the
             // line easily.
             b.width = 1;
             b.bpl = 1 << 20;
             b.band_height = 4096;
         }))},
        {"position at the band count", direct, one(band_with([](Band& b) { b.pos = 3; }))},
        {"position past the page's bands", turned, first_then(band_with([](Band& b) {
             // Position 5 of 9 is valid by its own header, but the page began with three bands.
             b.total = 9;
             b.pos = 5;
         }))},
        {"band 1 first", turned, one(band_with([](Band& b) { b.pos = 1; }))},
        {"later band wider", turned, first_then(band_with([](Band& b) {
             // Three pixels need 9 bytes and fit the 12-byte line, so only the change from width 4
             // is wrong.
             b.width = 3;
             b.pos = 1;
         }))},
        {"later band longer lines", turned, first_then(band_with([](Band& b) {
             b.bpl = 24;
             b.pos = 1;
         }))},
        {"later band taller page", turned, first_then(band_with([](Band& b) {
             b.height = 40;
             b.pos = 1;
         }))},
        {"middle band shorter", turned, first_then(band_with([](Band& b) {
             // Two lines would be right for the last band at position 2, but not at position 1,
             // where the page still has 6 lines left.
             b.pos = 1;
             b.band_height = 2;
         }))},
        {"key without value", direct, one(band_with([](Band& b) {
             b.raw =
                 "cupsWidth=4;cupsHeight=10;cupsBytesPerLine=12;totalBandNum=3;nowBandPos=0;"
                 "bandheight=4;marginX";
         }))},
        {"raster cut short", direct, one(Band{}, 47)},
        {"empty cupsWidth as the last pair", direct, one(band_with([](Band& b) {
             // The key has to stand last: with another pair behind it, the empty value would take
             // that pair's text and read as 0.
             b.raw =
                 "cupsHeight=10;cupsBytesPerLine=12;totalBandNum=3;nowBandPos=0;bandheight=4;"
                 "cupsWidth=";
         }))},
        {"nowBandPos -1", direct, one(band_with([](Band& b) { b.pos = -1; }))},
        {"nowBandPos -1 while a page is assembled", turned,
         first_then(band_with([](Band& b) { b.pos = -1; }))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ModuleRun r = run(c.stream, c.options);
        EXPECT_EQ(r.status, 1);
        EXPECT_TRUE(page_starts(r).empty());
    }
}

}  // namespace
