// SPDX-License-Identifier: Apache-2.0
// Page encoding against the stand-in encoder and colour libraries: the page
// record, the data calls and their order (read back from the ZU_TRACE file),
// the printer data written, and every failure path with ZU_FAIL.
#include "page_encoding.h"

#include <cups/raster.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "color_test_support.h"
#include "job.h"
#include "raster_reader.h"
#include "zuoef.h"

namespace {

using kvtest::ScopedEnv;
using kvtest::TempFile;

// One band to encode. run_job paints a raster from it with make_raster and passes `info` on to
// encode_band. The default members let a test give the geometry alone, as in Band{geometry(8, 2,
// 0, 1)}.
struct Band {
    BandInfo info;
    unsigned char rgb[3] = {128, 128, 128};
    bool no_raster = false;
};

// Height 0 means bands of equal size, so one band of 4 lines gives a page of 4. A page with a
// short last band has to state its height: bands of 4, 4 and 1 lines pass 9, where lines * total
// would give 12 for the first band and 3 for the last.
BandInfo geometry(uint32_t width, int lines, int pos, int total, uint32_t height = 0) {
    BandInfo info{};
    info.cupsWidth = width;
    info.cupsHeight = height ? height : uint32_t(lines * total);
    // 10 pixels take 30 bytes of a 35-byte line, so an encoder that stepped by pixel bytes instead
    // of cupsBytesPerLine would read skewed lines after the first.
    info.cupsBytesPerLine = width * 3 + 5;  // padded lines
    info.dstWidth = 4960;
    info.dstHeight = 7016;
    info.marginX = 12;
    info.marginY = 34;
    info.totalBandNum = total;
    info.nowBandPos = pos;
    info.bandheight = lines;
    info.resolution = 600;
    return info;
}

unsigned char* make_raster(const Band& b) {
    const BandInfo& g = b.info;
    // At least one line is allocated, so a band of 0 or -2 lines still gets a real buffer and is
    // not confused with the null raster case.
    const size_t bytes = size_t(g.bandheight > 0 ? g.bandheight : 1) * g.cupsBytesPerLine;
    // The block comes from the C heap because encode_band takes it over; no test here frees one.
    // calloc leaves the line padding zero.
    auto* r = static_cast<unsigned char*>(std::calloc(bytes, 1));
    // The second bound keeps pixels inside a line that is too short: with 23 bytes for 8 pixels, x
    // = 7 would need 24 bytes, so 7 pixels are painted.
    for (int y = 0; y < g.bandheight; ++y)
        for (uint32_t x = 0; x < g.cupsWidth && 3 * x + 3 <= g.cupsBytesPerLine; ++x)
            std::memcpy(r + size_t(y) * g.cupsBytesPerLine + 3 * x, b.rgb, 3);
    return r;
}

// What one run_job call observed. If start_job fails, `results` stays empty, so comparing it with
// the expected codes also catches a job that did not start.
struct JobRun {
    std::vector<int> results;  // of each encode_band
    bool ended = false;        // the job was ended before the test ended it
    std::vector<std::string> trace;
    std::string output;  // what the encoder wrote to standard output
};

// Sends fd 1 to a file while it lives; nothing may report through stdout then.
class StdoutToFile {
  public:
    explicit StdoutToFile(const char* path) {
        // Text already buffered has to reach the real stdout first, or it would end up in the
        // file.
        std::fflush(stdout);
        saved_ = dup(STDOUT_FILENO);
        // There is no O_CREAT, so the file has to exist already; run_job passes the path of a live
        // TempFile.
        const int fd = open(path, O_WRONLY | O_TRUNC);
        dup2(fd, STDOUT_FILENO);
        close(fd);
    }
    ~StdoutToFile() {
        // What is still buffered belongs to the file, so it is flushed before descriptor 1 is put
        // back.
        std::fflush(stdout);
        dup2(saved_, STDOUT_FILENO);
        // dup2 has made descriptor 1 a copy of this one, so it can be closed; otherwise each run
        // would leave a descriptor open.
        close(saved_);
    }

  private:
    // Duplicate of the original descriptor 1, held so the destructor can restore it.
    int saved_;
};

// Starts a job with `list`, encodes `bands` with `color_mode` and rotation
// `rotation`, then ends the job; `manual_ctx` stands in for start_job's
// colour context when the list cannot start a job.
JobRun run_job(ParamNode* list, const std::vector<Band>& bands, int color_mode = 2,
               int rotation = 0, const char* fail = nullptr) {
    JobRun run;
    TempFile out;
    Trace trace;
    {
        // The inner block ends the redirection, and with it flushes the file, before the output is
        // read back and before a test reports anything.
        StdoutToFile redirect(out.path().c_str());
        ModuleFds fds{-1, -1};
        if (start_job(&fds, list) == 0) {
            // Set after start_job has returned, so the named failure hits the calls made for the
            // bands and not those that open the job.
            ScopedEnv env("ZU_FAIL", fail);
            for (const Band& b : bands) {
                // Each band gets a fresh raster, since encode_band takes ownership of the one it
                // is given.
                unsigned char* r = b.no_raster ? nullptr : make_raster(b);
                run.results.push_back(encode_band(r, &b.info, list, color_mode, rotation));
            }
            // Read before end_job, which releases both globals and would hide whether encode_band
            // had already ended the job.
            run.ended = g_encoder == nullptr && g_color_ctx == nullptr;
            // This also runs when a failed band has ended the job, and must then add no second
            // zuoefEndJob or zuoefTerm; the trace tails in the encoder failure test would show
            // one.
            end_job();
        }
    }
    // Read after end_job, so the calls that close the job are in the trace too.
    run.trace = trace.lines();
    run.output = out.read();
    return run;
}

std::string name_of(const std::string& line) {
    // A line without arguments, such as "zuoefEndPage", has no blank; find then gives npos and the
    // whole line is the name.
    return line.substr(0, line.find(' '));
}

// The trace lines of the given functions, in order.
std::vector<std::string> only(const std::vector<std::string>& trace,
                              std::initializer_list<const char*> names) {
    // The result follows the order of the trace, not of `names`, which is what lets the tests
    // check call order. Names are compared whole, so a longer name with the same start does not
    // match.
    std::vector<std::string> out;
    for (const std::string& line : trace)
        for (const char* n : names)
            if (name_of(line) == n) out.push_back(line);
    return out;
}

// The first three fields after the name (line bytes, 0, lines) of a data call.
std::string data_args(const std::string& line) {
    size_t end = 0;
    // Finds the fourth blank, which stands before the checksum: "zuoefRasterData 30 0 4 123"
    // becomes "zuoefRasterData 30 0 4". With fewer blanks the loop stops at npos and the line
    // stays whole; going on would wrap npos + 1 to 0 and search from the start again.
    for (int i = 0; i < 4 && end != std::string::npos; ++i) end = line.find(' ', end + 1);
    return line.substr(0, end);
}

// The common reflected CRC-32, as in zlib, over n equal bytes. It lets a test state the checksum
// of a companion data call without building the buffer.
uint32_t crc32_of_fill(unsigned char byte, size_t n) {
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < n; ++i) {
        crc ^= byte;
        // 0 - (crc & 1) is all ones when the low bit is set and zero otherwise, so the polynomial
        // is applied without a branch.
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// One single-band page per row, so one encode_band call has to open the page, send the data and
// close it. The rows vary colour space, depth, colour mode and rotation, and check the format
// number and line length that follow from them.
TEST(EncodeBand, PageRecordAndLineLengthFollowTheRasterFormat) {
    struct Row {
        const char* what;
        const char* space;
        const char* depth;
        const char* page_size;
        int color_mode;
        uint32_t width;
        int rotation;
        // `start` holds width, height, format, rotation, target size, margins and page size. In
        // `data`, the CMYK lines are rounded up to 16 bytes: 1000 pixels of 2 bits need 250 and
        // give 256, 100 pixels of 1 bit need 13 and give 16. RGB and grey lines are not rounded:
        // 10 pixels give 30 and 10.
        std::string start, data;
    } rows[] = {
        {"RGB colour", "RGB", nullptr, "A5", 2, 10, 0, "zuoefStartPage 10 4 2 0 4960 7016 12 34 A5",
         "zuoefRasterData 30 0 4"},
        {"grey mono", "Gray", nullptr, "A4", 1, 10, 1, "zuoefStartPage 10 4 1 1 4960 7016 12 34 A4",
         "zuoefRasterData 10 0 4"},
        {"CMYK colour", "CMYK", nullptr, "Letter", 2, 1000, 2,
         "zuoefStartPage 1000 4 132 2 4960 7016 12 34 Letter", "zuoefRasterData 256 0 4"},
        {"CMYK mono", "CMYK", nullptr, "A4", 1, 100, 3,
         "zuoefStartPage 100 4 135 3 4960 7016 12 34 A4", "zuoefRasterData 32 0 4"},
        {"CMYK 1-bit", "CMYK", "1", "A4", 2, 100, 0,
         "zuoefStartPage 100 4 131 0 4960 7016 12 34 A4", "zuoefRasterData 16 0 4"},
        {"no colour space, no page size", nullptr, nullptr, nullptr, 2, 100, 0,
         "zuoefStartPage 100 4 134 0 4960 7016 12 34 A4", "zuoefRasterData 16 0 4"},
        {"CMYK depth 8", "CMYK", "8", "A4", 2, 100, 0,
         "zuoefStartPage 100 4 134 0 4960 7016 12 34 A4", "zuoefRasterData 112 0 4"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        TestList list{{"KVPrinterName", "LBP"},
                      {"KVPrtColorSpace", row.space},
                      {"KVOutputDepth", row.depth},
                      {"PageSize", row.page_size}};
        JobRun run =
            run_job(list.get(), {Band{geometry(row.width, 4, 0, 1)}}, row.color_mode, row.rotation);
        EXPECT_EQ(run.results, std::vector<int>{0});
        const auto page = only(run.trace, {"zuoefStartPage", "zuoefRasterData", "zuoefEndPage"});
        // Fatal, because the next checks index all three lines.
        ASSERT_EQ(page.size(), 3u);
        EXPECT_EQ(page[0], row.start);
        // The checksum is cut off here, since it depends on the pixel values and not just on the
        // format.
        EXPECT_EQ(data_args(page[1]), row.data);
        EXPECT_EQ(page[2], "zuoefEndPage");
    }
}

// For a width of 101 the first companion line has (101 + 1) / 2 = 51 bytes, and the second rounds
// that up to a multiple of 4, 52. Their bytes are all 0xFF and all 0x11, so the checksums cover
// 153 and 156 such bytes.
TEST(EncodeBand, CompanionDataFollowTheRasterData) {
    const std::string interp =
        "zuoefInterpData 51 0 3 " + std::to_string(crc32_of_fill(0xFF, 51 * 3));
    const std::string attr =
        "zuoefAttributeData 52 0 3 " + std::to_string(crc32_of_fill(0x11, 52 * 3));
    // The rows show how each call is chosen. KVOptDevType is compared as a number, as "02" works
    // like "2". KVOutputAdjustment has to be "False" in any case; "Off", "True" and a null value
    // send no attribute data.
    struct Row {
        const char* dev_type;
        const char* adjustment;
        std::vector<std::string> expected;
    } rows[] = {
        {"2", "False", {interp, attr}}, {"2", nullptr, {interp}}, {"0", "false", {attr}},
        {nullptr, "FALSE", {attr}},     {"1", "True", {}},        {"02", "Off", {interp}},
    };
    for (const Row& row : rows) {
        // Null values are replaced in the label, because a std::string must not be built from a
        // null pointer.
        SCOPED_TRACE(std::string(row.dev_type ? row.dev_type : "-") + "/" +
                     (row.adjustment ? row.adjustment : "-"));
        TestList list{{"KVPrinterName", "LBP"},
                      {"KVPrtColorSpace", "CMYK"},
                      {"KVOptDevType", row.dev_type},
                      {"KVOutputAdjustment", row.adjustment}};
        JobRun run = run_job(list.get(), {Band{geometry(101, 3, 0, 1)}});
        EXPECT_EQ(run.results, std::vector<int>{0});
        const auto data =
            only(run.trace, {"zuoefRasterData", "zuoefInterpData", "zuoefAttributeData"});
        // Fatal, because begin() + 1 below is not valid on an empty vector.
        ASSERT_FALSE(data.empty());
        EXPECT_EQ(data_args(data[0]), "zuoefRasterData 32 0 3");
        // Compares the whole rest of the list, so an extra call or a swapped pair fails as well.
        EXPECT_EQ(std::vector<std::string>(data.begin() + 1, data.end()), row.expected);
    }
}

// The companion bytes stay whole whatever the order of band sizes: a small
// band, a page twice as wide, a band of more lines, a short last band.
TEST(EncodeBand, CompanionDataOfEveryBandSizeInOneJob) {
    TestList list{{"KVPrinterName", "LBP"},
                  {"KVPrtColorSpace", "CMYK"},
                  {"KVOptDevType", "2"},
                  {"KVOutputAdjustment", "False"}};
    // Three pages: 3 lines of width 101, then 4 + 4 + 1 = 9 lines of width 203, then 2 lines of
    // width 61. A companion buffer sized for an earlier band would be too small at the second
    // page.
    const std::vector<Band> bands = {
        Band{geometry(101, 3, 0, 1)},    Band{geometry(203, 4, 0, 3, 9)},
        Band{geometry(203, 4, 1, 3, 9)}, Band{geometry(203, 1, 2, 3, 9)},
        Band{geometry(61, 2, 0, 1)},
    };
    JobRun run = run_job(list.get(), bands);
    EXPECT_EQ(run.results, (std::vector<int>{0, 0, 0, 0, 0}));
    const auto companion = [](const char* call, unsigned char fill, size_t len, int lines) {
        return std::string(call) + " " + std::to_string(len) + " 0 " + std::to_string(lines) + " " +
               std::to_string(crc32_of_fill(fill, len * size_t(lines)));
    };
    std::vector<std::string> expected;
    for (const auto& [width, lines] :
         std::vector<std::pair<size_t, int>>{{101, 3}, {203, 4}, {203, 4}, {203, 1}, {61, 2}}) {
        // Width 203 gives 102 and 104 bytes, width 61 gives 31 and 32.
        const size_t half = (width + 1) / 2;
        expected.push_back(companion("zuoefInterpData", 0xFF, half, lines));
        expected.push_back(companion("zuoefAttributeData", 0x11, (half + 3) / 4 * 4, lines));
    }
    EXPECT_EQ(only(run.trace, {"zuoefInterpData", "zuoefAttributeData"}), expected);
}

// A page opens at band position 0 and closes after band totalBandNum - 1, so the three bands of
// the first page share one zuoefStartPage and one zuoefEndPage.
TEST(EncodeBand, PagesOpenAtTheirFirstBandAndCloseAfterTheirLast) {
    TestList list{{"KVPrinterName", "LBP"}, {"KVPrtColorSpace", "CMYK"}};
    const std::vector<Band> bands = {
        Band{geometry(64, 4, 0, 3, 10)},
        Band{geometry(64, 4, 1, 3, 10)},
        Band{geometry(64, 2, 2, 3, 10)},
        Band{geometry(64, 0, 0, 1, 1)},
    };
    JobRun run = run_job(list.get(), bands);
    EXPECT_EQ(run.results, (std::vector<int>{0, 0, 0, 0}));
    // Job setup and parameter lines are dropped, and data lines lose their checksum, leaving the
    // sequence of page and colour calls.
    std::vector<std::string> calls;
    for (const std::string& line : run.trace)
        if (name_of(line) != "zuoefInit" && name_of(line) != "zuoefStartJob" &&
            name_of(line).rfind("param", 0) != 0)
            calls.push_back(name_of(line) == "zuoefRasterData" ? data_args(line) : name_of(line));
    // The colour libraries are set up anew for each page and shut down in reverse order. The
    // shutdown comes when the next page starts or the job ends, not right after zuoefEndPage.
    const std::vector<std::string> expected = {
        "zucmsInitialize", "zuctInitialize2", "zuhtInitialize", "zuoefStartPage",
        "zuoefRasterData 16 0 4", "zuoefRasterData 16 0 4", "zuoefRasterData 16 0 2",
        "zuoefEndPage",
        // the next page, a single band of no lines: opened and closed, no data
        "zuhtTerminate", "zuctTerminate", "zucmsTerminate", "zucmsInitialize", "zuctInitialize2",
        "zuhtInitialize", "zuoefStartPage", "zuoefEndPage",
        // end of job
        "zuhtTerminate", "zuctTerminate", "zucmsTerminate", "zuoefEndJob", "zuoefTerm"};
    EXPECT_EQ(calls, expected);
}

TEST(EncodeBand, CyanLandsInTheFirstPlaneOfThePrinterData) {
    // KVColorMode makes the halftone engine as deep as the 2-bit format.
    TestList list{{"KVPrinterName", "LBP"},
                  {"KVPrtColorSpace", "CMYK"},
                  {"KVColorMode", "color"},
                  {"Resolution", "600dpi"}};
    Band cyan{geometry(40, 2, 0, 1)};
    // RGB 0, 255, 255 is pure cyan, so the other three inks have to stay empty.
    cyan.rgb[0] = 0;
    cyan.rgb[1] = cyan.rgb[2] = 255;
    JobRun run = run_job(list.get(), {cyan});
    ASSERT_EQ(run.results, std::vector<int>{0});
    // The encoder keeps one raster stream per process, opened with its first
    // page: when an earlier test opened it, this page follows the sync word
    // written then (uncompressed version 3, native byte order).
    const std::string sync = "3SaR";
    // compare also differs when the output is shorter than 4 bytes, so an empty output gets the
    // sync word too and then fails the check for a page.
    if (run.output.compare(0, 4, sync) != 0) run.output.insert(0, sync);
    const auto pages = kvtest::read_raster_bytes(run.output);
    ASSERT_TRUE(pages && !pages->empty()) << "the printer data is not whole raster";
    const cups_page_header2_t& h = pages->front().header;
    EXPECT_EQ(h.cupsWidth, 40u);
    EXPECT_EQ(h.cupsHeight, 2u);
    EXPECT_EQ(h.cupsColorSpace, CUPS_CSPACE_CMYK);
    EXPECT_EQ(h.cupsColorOrder, CUPS_ORDER_BANDED);
    const std::vector<uint8_t>& line = pages->front().lines[0];
    // Banded order stores a line as all of C, then M, Y and K, so a quarter of the line is one
    // plane: 40 pixels * 2 bits / 8 = 10 bytes.
    const size_t plane = h.cupsBytesPerLine / 4;  // 40 pixels of 2 bits
    EXPECT_EQ(plane, 10u);
    // 0xFF is four pixels at full cyan. A swapped plane order would put those bytes at index 10 or
    // later.
    for (size_t i = 0; i < h.cupsBytesPerLine; ++i)
        EXPECT_EQ(line[i], i < plane ? 0xFF : 0x00) << "byte " << i;
}

// The band whose encoder call fails returns 1 and ends the job, so the next band finds no job and
// returns -1. zuoefEndPage is first called in the second band, and "@2" fails the second call of
// that name, so both of those rows give 0 and then 1.
TEST(EncodeBand, FailingEncoderCallsEndTheJobAndStopTheBand) {
    struct Row {
        const char* fail;
        std::vector<int> results;
        std::vector<std::string> tail;  // the page calls from the failing one on
    } rows[] = {
        {"zuoefStartPage", {1, -1}, {"zuoefStartPage", "zuoefEndJob", "zuoefTerm"}},
        {"zuoefRasterData", {1, -1}, {"zuoefRasterData", "zuoefEndJob", "zuoefTerm"}},
        {"zuoefInterpData", {1, -1}, {"zuoefInterpData", "zuoefEndJob", "zuoefTerm"}},
        {"zuoefAttributeData", {1, -1}, {"zuoefAttributeData", "zuoefEndJob", "zuoefTerm"}},
        {"zuoefEndPage", {0, 1}, {"zuoefEndPage", "zuoefEndJob", "zuoefTerm"}},
        {"zuoefRasterData@2", {0, 1}, {"zuoefRasterData", "zuoefEndJob", "zuoefTerm"}},
    };
    TestList list{{"KVPrinterName", "LBP"},
                  {"KVPrtColorSpace", "CMYK"},
                  {"KVOptDevType", "2"},
                  {"KVOutputAdjustment", "False"}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.fail);
        std::vector<Band> bands = {Band{geometry(32, 2, 0, 2)}, Band{geometry(32, 2, 1, 2)}};
        JobRun run = run_job(list.get(), bands, 2, 0, row.fail);
        EXPECT_EQ(run.results, row.results);
        EXPECT_TRUE(run.ended);
        auto names =
            only(run.trace, {"zuoefStartPage", "zuoefRasterData", "zuoefInterpData",
                             "zuoefAttributeData", "zuoefEndPage", "zuoefEndJob", "zuoefTerm"});
        for (std::string& n : names) n = name_of(n);
        // Fatal, because the iterator below would otherwise point before the start of `names`.
        ASSERT_GE(names.size(), row.tail.size());
        // The failing call has to be followed by the two closing calls and nothing else, which
        // also shows that the refused band and the later end_job call added none of these.
        EXPECT_EQ(std::vector<std::string>(names.end() - long(row.tail.size()), names.end()),
                  row.tail);
    }
}

// Unlike an encoder failure, a colour failure still returns 0 and leaves the job open. A failing
// line call costs one of the two bands its data; a failing initialisation costs both, as no
// zuoefRasterData is expected for the page.
TEST(EncodeBand, ColorFailuresSendNothingForTheBandButThePageStillCloses) {
    struct Row {
        const char* fail;
        std::vector<std::string> page;
    } rows[] = {
        {"zucmsMatchLine@2", {"zuoefStartPage", "zuoefRasterData", "zuoefEndPage"}},
        {"zuctConvertLine@3", {"zuoefStartPage", "zuoefRasterData", "zuoefEndPage"}},
        {"zucmsInitialize", {"zuoefStartPage", "zuoefEndPage"}},
        {"zuctInitialize2", {"zuoefStartPage", "zuoefEndPage"}},
        {"zuhtInitialize", {"zuoefStartPage", "zuoefEndPage"}},
    };
    TestList list{{"KVPrinterName", "LBP"}, {"KVPrtColorSpace", "CMYK"}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.fail);
        std::vector<Band> bands = {Band{geometry(32, 2, 0, 2)}, Band{geometry(32, 2, 1, 2)}};
        JobRun run = run_job(list.get(), bands, 2, 0, row.fail);
        EXPECT_EQ(run.results, (std::vector<int>{0, 0}));
        EXPECT_FALSE(run.ended);
        std::vector<std::string> page;
        for (const std::string& l :
             only(run.trace, {"zuoefStartPage", "zuoefRasterData", "zuoefEndPage"}))
            page.push_back(name_of(l));
        EXPECT_EQ(page, row.page);
    }
}

// All rows return -1 and start no page. A null raster or list leaves the job open, while a band
// whose sizes cannot be right ends it.
TEST(EncodeBand, UnusableBandsAreRefused) {
    struct Row {
        const char* what;
        Band band;
        bool no_list;
        bool ended;  // the job was ended
    } rows[] = {
        {"no raster", Band{geometry(8, 2, 0, 1), {}, true}, false, false},
        {"no list", Band{geometry(8, 2, 0, 1)}, true, false},
        {"short lines", Band{[] {
             BandInfo g = geometry(8, 2, 0, 1);
             // 8 RGB pixels need 24 bytes, so this line is one byte short.
             g.cupsBytesPerLine = 23;
             return g;
         }()},
         false, true},
        {"negative line count", Band{geometry(8, -2, 0, 1)}, false, true},
        {"raster beyond an int", Band{[] {
             BandInfo g = geometry(8, 2, 0, 1);
             // 0x10000 lines of 0x10000 bytes make 2^32, which would wrap to 0 in 32 bits and pass
             // a careless size check.
             g.bandheight = 0x10000;
             g.cupsBytesPerLine = 0x10000;
             return g;
         }()},
         false, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        TestList list{{"KVPrinterName", "LBP"}};
        TempFile out;
        Trace trace;
        int result;
        bool ended;
        {
            StdoutToFile redirect(out.path().c_str());
            ModuleFds fds{-1, -1};
            ASSERT_EQ(start_job(&fds, list.get()), 0);
            // Only the first 2 lines are ever allocated: the oversized rows
            // must be refused before anything reads them.
            Band b = row.band;
            // Changes the copy that sizes the buffer. A count of -2 stays -2, for which
            // make_raster allocates one line.
            b.info.bandheight = std::min(b.info.bandheight, 2);
            unsigned char* r = row.band.no_raster ? nullptr : make_raster(b);
            // Passes the row's own geometry, not the reduced copy, so encode_band sees the bad
            // sizes.
            result = encode_band(r, &row.band.info, row.no_list ? nullptr : list.get(), 2, 0);
            ended = g_encoder == nullptr;
            end_job();
        }
        EXPECT_EQ(result, -1);
        EXPECT_EQ(ended, row.ended);
        EXPECT_TRUE(only(trace.lines(), {"zuoefStartPage", "zuoefRasterData"}).empty());
    }
}

// The raster is handed over and not freed here, so encode_band has to free it even when it refuses
// the band. The check covers just the -1; a missing free would show in a leak checker.
TEST(EncodeBand, WithoutAJobTheBandIsFreedAndRefused) {
    TestList list{{"KVPrinterName", "LBP"}};
    Band b{geometry(8, 2, 0, 1)};
    EXPECT_EQ(g_color_ctx, nullptr);
    EXPECT_EQ(encode_band(make_raster(b), &b.info, list.get(), 2, 0), -1);
}

TEST(EncodeBand, ListWithoutColorDataNameEndsTheJob) {
    // start_job needs KVPrinterName, so the job is opened by hand here with a
    // list that names no colour data.
    TestList list{{"PageSize", "A4"}};
    TempFile out;
    Trace trace;
    int result;
    {
        StdoutToFile redirect(out.path().c_str());
        g_encoder = zuoefInit("LBP", 1);
        void* blocks[2] = {nullptr, nullptr};
        zuoefStartJob(g_encoder, list.get(), 0, 0, blocks);
        // zuoefStartJob can hand back a block through this array, and the caller has to free it.
        std::free(blocks[0]);
        // end_job releases the context, as it does start_job's.
        g_color_ctx =
            std::make_unique<ColorContext>(ColorContext{nullptr, nullptr, nullptr, nullptr, -1})
                .release();
        Band b{geometry(8, 2, 0, 1)};
        // There is no end_job call in this test: encode_band itself has to close the encoder and
        // release the context, which the two null checks below prove.
        result = encode_band(make_raster(b), &b.info, list.get(), 2, 0);
    }
    EXPECT_EQ(result, -1);
    EXPECT_EQ(g_encoder, nullptr);
    EXPECT_EQ(g_color_ctx, nullptr);
    // The list is rejected before the colour libraries are set up or a page is opened.
    EXPECT_TRUE(only(trace.lines(), {"zucmsInitialize", "zuoefStartPage"}).empty());
}

}  // namespace
