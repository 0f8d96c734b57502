// SPDX-License-Identifier: Apache-2.0
// The colour pipeline against the stand-in colour library: what each engine
// is set up with (read back from the ZU_TRACE file), what a band becomes for
// each raster format, and what a failing call leaves behind.
#include "color_pipeline.h"

#include <gtest/gtest.h>
#include <malloc.h>

#include <cstring>
#include <string>
#include <vector>

#include "color_test_support.h"
#include "options_file.h"
#include "zuoef.h"

namespace {

using kvtest::ScopedEnv;

const std::string kDir = KV_COLOR_DATA_DIR;

// A colour-data name as the engines get it: corrected by the installed
// options file, if the machine has one that asks for it.
std::string engine_name(const char* name) {
    char buf[256] = {};
    std::strncpy(buf, name, sizeof buf - 1);
    correct_gray_name(buf, sizeof buf);
    return buf;
}
const std::string kLbp = engine_name("LBP");
const std::string kGen = engine_name("GEN");

// A job's colour context whose engines and calibration data are released
// when it goes out of scope.
struct Engines {
    ColorContext ctx{nullptr, nullptr, nullptr, nullptr, -1};
    ~Engines() {
        color_release(ctx.matching, ctx.conversion, ctx.halftone, ctx.calib_data, ctx.calib_index);
    }
};

// A malloc'd band raster of `lines` lines of `bpl` bytes, every pixel that
// fits set to `rgb`.
unsigned char* make_raster(uint32_t width, uint32_t bpl, int lines, const unsigned char rgb[3]) {
    auto* r = static_cast<unsigned char*>(std::calloc(size_t(lines) * bpl, 1));
    for (int y = 0; y < lines; ++y)
        for (uint32_t x = 0; x < width && 3 * x + 3 <= bpl; ++x)
            std::memcpy(r + size_t(y) * bpl + 3 * x, rgb, 3);
    return r;
}

BandInfo band(uint32_t width, int lines, int pos = 0, uint32_t bpl = 0) {
    BandInfo info{};
    info.cupsWidth = width;
    info.cupsHeight = 100;
    info.cupsBytesPerLine = bpl ? bpl : width * 3;
    info.totalBandNum = 10;
    info.nowBandPos = pos;
    info.bandheight = lines;
    info.resolution = 600;
    return info;
}

struct Output {
    int n;
    BandBuffer data;
};

// Sets engines up from `list` and runs one band of `rgb` pixels through them.
Output run_band(ParamNode* list, int color_mode, const BandInfo& info, const unsigned char rgb[3],
                Engines& e) {
    EXPECT_EQ(color_init(list, &e.ctx, color_mode, info.cupsWidth, info.resolution), 0);
    int bpp = 1, planes = 1;
    raster_format(list, color_mode, &bpp, &planes);
    unsigned char* r = make_raster(info.cupsWidth, info.cupsBytesPerLine, info.bandheight, rgb);
    const int n = run_color_pipeline(&r, &info, bpp, planes, color_mode != 1, e.ctx.matching,
                                     e.ctx.conversion, e.ctx.halftone);
    return {n, BandBuffer(r)};
}

bool all_zero(const unsigned char* p, size_t n) {
    for (size_t i = 0; i < n; ++i)
        if (p[i] != 0) return false;
    return true;
}

TEST(ColorInit, PassesTheSetupToEachEngineInOrder) {
    struct Row {
        const char* what;
        std::vector<std::pair<const char*, const char*>> pairs;
        int color_mode;
        uint32_t width;
        int16_t calib_index;
        std::vector<std::string> expected;
    } rows[] = {
        {"colour",
         {{"KVPrinterName", "LBP"},
          {"KVColorMode", "color"},
          {"PageSize", "A4"},
          {"KVColorHalftone", "Resolution"},
          {"KVMatchingMethod", "Saturation"},
          {"KVMonitorProfile", "HDTVgamma2.4"}},
         2,
         1000,
         -1,
         {"zucmsInitialize " + kLbp + " 2 600 1 2 1 0 4 1 2 1 0 4 1 2 1 0 4 24576 " + kDir,
          "zuctInitialize2 " + kLbp + " 1 0 9 129 129 129 65535 24576 " + kDir,
          "zuhtInitialize " + kLbp + " 1 0 9 129 0 1000 24576 " + kDir}},
        {"mono draft without page size",
         {{"KVGenericDatName", "GEN"},
          {"KVPrinterName", "LBP"},
          {"KVColorMode", "mono"},
          {"KVHalftone", "Off"},
          {"KVOutputDepth", "1"},
          {"KVDraftMode", "True"},
          {"KVHostDraftMode", "on"},
          {"KVMatchingMethod", "Saturation"}},
         1,
         77,
         2,
         {"zucmsInitialize " + kGen + " 1 600 1 4 1 0 0 1 0 1 0 0 1 2 1 0 0 24576 " + kDir,
          "zuctInitialize2 " + kGen + " 32 0 256 16386 16386 16386 2 24576 " + kDir,
          "zuhtInitialize " + kGen + " 32 0 256 16386 0 77 24576 " + kDir}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        Trace trace;
        Engines e;
        e.ctx.calib_index = row.calib_index;
        ParamNode* list = nullptr;
        ParamNode** tail = &list;
        for (const auto& [name, value] : row.pairs) {
            auto* node = static_cast<ParamNode*>(std::calloc(1, sizeof(ParamNode)));
            *node = ParamNode{strdup(name), strdup(value), nullptr};
            *tail = node;
            tail = &node->next;
        }
        ASSERT_EQ(color_init(list, &e.ctx, row.color_mode, row.width, 600), 0);
        param_list_free(list);
        EXPECT_EQ(trace.lines(), row.expected);
        EXPECT_NE(e.ctx.matching, nullptr);
        EXPECT_NE(e.ctx.conversion, nullptr);
        EXPECT_NE(e.ctx.halftone, nullptr);
    }
}

TEST(ColorInit, RefusesWithoutListContextOrColorDataName) {
    Trace trace;
    Engines e;
    TestList nameless{{"PageSize", "A4"}, {"KVColorMode", "color"}};
    TestList named{{"KVPrinterName", "LBP"}};
    EXPECT_EQ(color_init(nameless.get(), &e.ctx, 2, 100, 600), -1);
    EXPECT_EQ(color_init(nullptr, &e.ctx, 2, 100, 600), -1);
    EXPECT_EQ(color_init(named.get(), nullptr, 2, 100, 600), -1);
    EXPECT_TRUE(trace.lines().empty());
    EXPECT_EQ(e.ctx.matching, nullptr);
}

TEST(ColorInit, ANewPageEndsThePreviousPagesEngines) {
    TestList list{{"KVPrinterName", "LBP"}};
    Engines e;
    ASSERT_EQ(color_init(list.get(), &e.ctx, 2, 100, 600), 0);
    Trace trace;
    ASSERT_EQ(color_init(list.get(), &e.ctx, 2, 100, 600), 0);
    const std::vector<std::string> names = [&] {
        std::vector<std::string> out;
        for (const std::string& l : trace.lines()) out.push_back(l.substr(0, l.find(' ')));
        return out;
    }();
    EXPECT_EQ(names,
              (std::vector<std::string>{"zuhtTerminate", "zuctTerminate", "zucmsTerminate",
                                        "zucmsInitialize", "zuctInitialize2", "zuhtInitialize"}));
}

// Calibration data as the encoder hands it out at the start of a job.
void* calibration_data() {
    TestList list{{"KVPrinterName", "LBP"}};
    void* enc = zuoefInit("LBP", 1);
    void* blocks[2] = {nullptr, nullptr};
    EXPECT_EQ(zuoefStartJob(enc, list.get(), 0, 3, blocks), 0);
    std::free(blocks[0]);
    zuoefEndJob(enc);
    zuoefTerm(enc);
    return blocks[1];
}

TEST(ColorRelease, EndsEverythingSetEvenWhenMatchingFails) {
    struct Row {
        const char* fail;
        bool engines, calib;
        int result;
        std::vector<std::string> expected;
    } rows[] = {
        {nullptr,
         true,
         true,
         0,
         {"zuhtTerminate", "zuctTerminate", "zucmsTerminate", "zuctFreeCalib -2"}},
        {"zucmsTerminate",
         true,
         true,
         -1,
         {"zuhtTerminate", "zuctTerminate", "zucmsTerminate", "zuctFreeCalib -2"}},
        {"zucmsTerminate", false, true, 0, {"zuctFreeCalib -2"}},
        {nullptr, false, false, 0, {}},
    };
    TestList list{{"KVPrinterName", "LBP"}};
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.fail ? row.fail : "-") + (row.engines ? " engines" : "") +
                     (row.calib ? " calib" : ""));
        ColorContext ctx{nullptr, nullptr, nullptr, nullptr, -2};
        if (row.engines) {
            ASSERT_EQ(color_init(list.get(), &ctx, 2, 100, 600), 0);
        }
        if (row.calib) ctx.calib_data = calibration_data();
        Trace trace;
        ScopedEnv fail("ZU_FAIL", row.fail);
        EXPECT_EQ(color_release(ctx.matching, ctx.conversion, ctx.halftone, ctx.calib_data,
                                ctx.calib_index),
                  row.result);
        EXPECT_EQ(trace.lines(), row.expected);
    }
}

TEST(RunColorPipeline, LineLengthAndStagesFollowTheRasterFormat) {
    const unsigned char grey[3] = {128, 128, 128};
    struct Row {
        const char* what;
        const char* space;
        const char* depth;
        int color_mode;
        uint32_t width;
        int n;
        int planes;
    } rows[] = {
        {"RGB colour: matching only", "RGB", nullptr, 2, 10, 30, 1},
        {"grey mono: matching only", "Gray", nullptr, 1, 10, 10, 1},
        {"CMYK colour", "CMYK", nullptr, 2, 1000, 256, 4},
        {"CMYK mono", "CMYK", nullptr, 1, 100, 32, 1},
        {"no colour space", nullptr, nullptr, 2, 100, 16, 1},
        {"CMYK depth 8: all stages", "CMYK", "8", 2, 10, 16, 4},
        {"CMYK depth 1, 129 pixels", "CMYK", "1", 2, 129, 32, 4},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // KVColorMode asks for the deep halftone whatever the raster format
        // says, so a 1-bit format gets engine lines longer than its plane lines.
        TestList list{{"KVPrinterName", "LBP"},
                      {"KVColorMode", "color"},
                      {"KVPrtColorSpace", row.space},
                      {"KVOutputDepth", row.depth}};
        Engines e;
        const BandInfo info = band(row.width, 5);
        Output out = run_band(list.get(), row.color_mode, info, grey, e);
        EXPECT_EQ(out.n, row.n);
        ASSERT_NE(out.data, nullptr);
        EXPECT_GE(malloc_usable_size(out.data.get()), size_t(5) * out.n * row.planes);
    }
}

TEST(RunColorPipeline, FourPlaneLinesReadCyanMagentaYellowBlack) {
    struct Row {
        const char* what;
        unsigned char rgb[3];
        int inked_plane;  // -1: none
    } rows[] = {
        {"cyan", {0, 255, 255}, 0}, {"magenta", {255, 0, 255}, 1},  {"yellow", {255, 255, 0}, 2},
        {"black", {0, 0, 0}, 3},    {"white", {255, 255, 255}, -1},
    };
    TestList list{{"KVPrinterName", "LBP"}, {"KVPrtColorSpace", "CMYK"}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        Engines e;
        const BandInfo info = band(200, 3);
        Output out = run_band(list.get(), 2, info, row.rgb, e);
        ASSERT_EQ(out.n, 64);
        for (int y = 0; y < 3; ++y)
            for (int p = 0; p < 4; ++p) {
                const unsigned char* plane = out.data.get() + (y * 4 + p) * 64;
                EXPECT_EQ(all_zero(plane, 64), p != row.inked_plane)
                    << "line " << y << " plane " << p;
            }
    }
}

TEST(RunColorPipeline, HalftoneLineNumberContinuesFromTheBandPosition) {
    // Mid grey dithers differently on every line of the screen, so a band of 3
    // lines at position 1 must match lines 3 to 5 of a band of 6 at position 0.
    TestList list{{"KVPrinterName", "LBP"}, {"KVPrtColorSpace", "CMYK"}};
    const unsigned char grey[3] = {100, 100, 100};
    Engines e1, e2;
    Output whole = run_band(list.get(), 1, band(64, 6, 0), grey, e1);
    Output tail = run_band(list.get(), 1, band(64, 3, 1), grey, e2);
    ASSERT_EQ(whole.n, 16);
    ASSERT_EQ(tail.n, 16);
    EXPECT_EQ(std::memcmp(whole.data.get() + 3 * 16, tail.data.get(), 3 * 16), 0);
    EXPECT_NE(std::memcmp(whole.data.get(), tail.data.get(), 3 * 16), 0);
}

TEST(RunColorPipeline, FailuresProduceNothingAndKeepTheLastBuffer) {
    const unsigned char rgb[3] = {10, 200, 30};
    enum class Kept { band, matched, converted };
    struct Row {
        const char* what;
        const char* fail;
        int planes;
        BandInfo info;
        bool null_halftone;
        Kept kept;
    } rows[] = {
        {"matching fails on a line", "zucmsMatchLine@2,row1", 4, band(40, 4), false, Kept::band},
        {"conversion fails", "zuctConvertLine@4,row2", 4, band(40, 4), false, Kept::matched},
        {"three planes", "row3", 3, band(40, 4), false, Kept::converted},
        {"no halftone engine", "row4", 4, band(40, 4), true, Kept::band},
        {"no lines", "row5", 4, band(40, 0), false, Kept::band},
        {"short raster lines", "row6", 4, band(40, 4, 0, 119), false, Kept::band},
        {"huge width", "row7", 4, band(0x40000000u, 1, 0, 0xC0000000u), false, Kept::band},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        ScopedEnv fail("ZU_FAIL", row.fail);
        TestList list{{"KVPrinterName", "LBP"}, {"KVPrtColorSpace", "CMYK"}};
        Engines e;
        ASSERT_EQ(color_init(list.get(), &e.ctx, 2, 40, 600), 0);
        const uint32_t lines = row.info.bandheight > 0 ? uint32_t(row.info.bandheight) : 1;
        const uint32_t bpl = row.info.cupsWidth > 1000 ? 120 : row.info.cupsBytesPerLine;
        unsigned char* original = make_raster(40, bpl, int(lines), rgb);
        unsigned char* r = original;
        const int n =
            run_color_pipeline(&r, &row.info, 2, row.planes, 1, e.ctx.matching, e.ctx.conversion,
                               row.null_halftone ? nullptr : e.ctx.halftone);
        BandBuffer held(r);
        EXPECT_EQ(n, 0);
        if (row.kept == Kept::band) {
            EXPECT_EQ(r, original);
        } else {
            ASSERT_NE(r, original);
            // The matched band is the raster's pixels again (colour matching
            // of the stand-in is the identity); converted lines hold 4 planes.
            if (row.kept == Kept::matched) {
                EXPECT_EQ(std::memcmp(r, rgb, 3), 0);
            } else {
                EXPECT_GE(malloc_usable_size(r), size_t(4 * 48 * 4));
            }
        }
    }
}

TEST(RunColorPipeline, ABandAfterAFailedLineConvertsNormally) {
    ScopedEnv fail("ZU_FAIL", "zucmsMatchLine@1");
    TestList list{{"KVPrinterName", "LBP"}, {"KVPrtColorSpace", "RGB"}};
    const unsigned char rgb[3] = {1, 2, 3};
    Engines e;
    ASSERT_EQ(color_init(list.get(), &e.ctx, 2, 8, 600), 0);
    const BandInfo info = band(8, 2);
    for (int expected : {0, 24}) {
        unsigned char* r = make_raster(8, 24, 2, rgb);
        EXPECT_EQ(run_color_pipeline(&r, &info, 24, 1, 1, e.ctx.matching, e.ctx.conversion,
                                     e.ctx.halftone),
                  expected);
        std::free(r);
    }
}

}  // namespace
