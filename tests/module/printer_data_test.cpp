// SPDX-License-Identifier: Apache-2.0
// The printer data of fixed jobs through kvrasterpdl, on every band path,
// against digests taken before the band path was last made faster. Work on
// buffers, clearing and copies must leave these bytes as they are; a change
// that means to change the printer data updates the digests on purpose.
//
// Two pages a job, 1203 x 1100 and 1003 x 900 pixels (lines of neither 16
// nor 64 pixels, so every stage has padding), in bands of 128 lines (a short
// last band) that all differ. The bands are large enough that the stages'
// buffers are recycled from band to band, and the second page's narrower
// lines reuse the first page's buffers: a band placed, cut or reordered
// wrongly, or stale bytes of an earlier band or page that reach the printer
// data, change the digest.
#include <cups/raster.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "band_header.h"
#include "module_runner.h"
#include "raster_commands.h"
#include "raster_reader.h"

namespace {

constexpr uint32_t kBand = kBandHeight;
constexpr uint32_t kWidths[] = {1203, 1003};
constexpr uint32_t kHeights[] = {1100, 900};

// Page `index`: a grey page has three equal bytes in every pixel; a colour
// page has gradients, a white and a black block.
unsigned char sample(uint32_t x, uint32_t y, int c, int index, bool grey) {
    if (x > 800 && y < 300) return 255;
    if (x < 200 && y > 700) return 0;
    if (grey) return static_cast<unsigned char>((x * 3 + y * 5 + index * 17) & 0xFF);
    switch (c) {
        case 0:
            return static_cast<unsigned char>((x * 7 + y * 3 + index * 11) & 0xFF);
        case 1:
            return static_cast<unsigned char>(((x * 5) ^ (y * 9)) & 0xFF);
        default:
            return static_cast<unsigned char>((x + 2 * y) & 0xFF);
    }
}

// Command packets and raster of the two pages, sent as the rendering module does.
ModuleJob job_of(const std::string& options, const bool (&grey_pages)[2]) {
    ModuleJob job;
    job.ppd = fixture("module_job.ppd");
    job.options = "KVJobAccount=acct " + options;
    job.command_bytes = packet(1, "1");
    for (int p = 0; p < 2; ++p) {
        const uint32_t w = kWidths[p], h = kHeights[p];
        const uint32_t total = (h + kBand - 1) / kBand;
        for (uint32_t b = 0; b < total; ++b) {
            const uint32_t lines = std::min(kBand, h - b * kBand);
            BandInfo band = page_band_header(w, h, 600, kBand);
            band.nowBandPos = int32_t(b);
            band.bandheight = int32_t(lines);
            job.command_bytes += packet(2, band_header_text(band));
            for (uint32_t y = b * kBand; y < b * kBand + lines; ++y)
                for (uint32_t x = 0; x < w; ++x)
                    for (int c = 0; c < 3; ++c)
                        job.data_bytes += static_cast<char>(sample(x, y, c, p, grey_pages[p]));
        }
    }
    job.command_bytes += packet(3);
    return job;
}

// FNV-1a, 64 bits.
struct Digest {
    uint64_t h = 0xcbf29ce484222325u;
    void add(const void* data, size_t n) {
        const auto* p = static_cast<const unsigned char*>(data);
        for (size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 0x100000001b3u;
    }
    void add(uint32_t v) { add(&v, sizeof v); }
};

// The pages' geometry and pixels as libcups reads them; header fields that
// name the job or the media do not take part. Empty for a broken stream.
std::string printer_data_digest(const std::string& stream, int* pages) {
    const auto read = kvtest::read_raster_bytes(stream);
    *pages = 0;
    if (!read) return "";
    Digest d;
    for (const kvtest::RasterPage& page : *read) {
        const cups_page_header2_t& h = page.header;
        for (uint32_t v : {h.cupsWidth, h.cupsHeight, h.cupsBytesPerLine, h.cupsBitsPerPixel,
                           h.cupsBitsPerColor, static_cast<uint32_t>(h.cupsColorSpace),
                           static_cast<uint32_t>(h.cupsColorOrder), h.cupsNumColors})
            d.add(v);
        for (const std::vector<uint8_t>& line : page.lines) d.add(line.data(), line.size());
        ++*pages;
    }
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(d.h));
    return hex;
}

TEST(PrinterData, EveryBandPathKeepsItsBytes) {
    struct Case {
        const char* name;
        const char* options;
        bool grey_pages[2];
        const char* digest;
    };
    // The fixture turns A4 a quarter clockwise and B5 (feed code 3) the same
    // way; Letter goes straight. Auto assembles every page to inspect it.
    const Case cases[] = {
        {"direct colour", "PageSize=Letter KVColorMode=color", {false, false}, "2b67f6bd7e1f0ad4"},
        {"direct mono", "PageSize=Letter KVColorMode=mono", {false, true}, "f434785dd3a36c2f"},
        {"turned colour", "PageSize=A4 KVColorMode=color", {false, false}, "4caf55e114f5d7e4"},
        {"turned mono", "PageSize=B5 KVColorMode=mono", {true, false}, "16e7f3375efd32ba"},
        {"assembled auto", "PageSize=Letter KVColorMode=Auto", {true, false}, "622f4c5cf1da253d"},
        {"turned auto", "PageSize=A4 KVColorMode=Auto", {false, true}, "f1aa9077c381961b"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ModuleRun run = run_module(job_of(c.options, c.grey_pages));
        ASSERT_EQ(run.status, 0);
        int pages = 0;
        EXPECT_EQ(printer_data_digest(run.output, &pages), c.digest);
        EXPECT_EQ(pages, 2);
    }
}

}  // namespace
