// SPDX-License-Identifier: Apache-2.0
// The whole chain under cupsfilter: the sample PDF through pdftopdf,
// kvpdfdrv, the rendering module, kvrasterpdl and the stand-in libraries,
// read back with libcups. Also what a job that cannot be rendered leaves.
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "e2e_process.h"
#include "temp_file.h"
#include "raster_pages.h"

namespace {

using e2e::RasterPage;

std::string ppd(const std::string& name) {
    return std::string(KV_PPD_DIR) + "/" + name;
}

// Pixels of `points` at `dpi`, as the renderer rounds them.
unsigned dots(double points, unsigned dpi) {
    return static_cast<unsigned>(std::lround(points * dpi / 72.0));
}

class CupsFilterChain : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_FALSE(dir_.path().empty());
        ASSERT_TRUE(e2e::stage_server_bin(dir_.file("serverbin"), KV_E2E_KVPDFDRV));
        ASSERT_EQ(mkdir(dir_.file("tmp").c_str(), 0755), 0);
        use_server_bin(dir_.file("serverbin"));
    }

    // Has cupsfilter run its filters from `server_bin`.
    void use_server_bin(const std::string& server_bin) {
        std::string conf = "ServerBin " + server_bin + "\nDataDir /usr/share/cups\n" +
                           "TempDir " + dir_.file("tmp") + "\n";
        FILE* f = fopen(dir_.file("cups-files.conf").c_str(), "w");
        ASSERT_NE(f, nullptr);
        fputs(conf.c_str(), f);
        fclose(f);
    }

    // Prints the sample with `options` on the PPD `name`; the pages read back.
    std::vector<RasterPage> print(const std::string& name, const std::string& options,
                                  const std::string& document = KV_SAMPLE_PDF) {
        std::vector<std::string> argv{
            "/usr/sbin/cupsfilter", "-c", dir_.file("cups-files.conf"), "-p", ppd(name), "-m",
            "printer/kv",           "-e"};
        if (!options.empty()) argv.insert(argv.end(), {"-o", options});
        argv.push_back(document);
        last_ = e2e::run(argv, {{"TMPDIR", dir_.file("tmp")}}, dir_.file("out.ras"));
        if (last_.status != 0) return {};
        return e2e::read_raster_pages(dir_.file("out.ras")).value_or(std::vector<RasterPage>{});
    }

    kvtest::TempDir dir_;
    e2e::RunResult last_;
};

// pdftopdf puts every page on the job's sheet (A4 by default): the landscape
// page is turned onto it, the A5 page centred.
TEST_F(CupsFilterChain, ModelsPrintEverySampleOnTheirSheetAndColourSpace) {
    struct Row {
        const char* ppd;
        cups_cspace_t space;
        unsigned colors;
    } rows[] = {{"kvsample-color.ppd", CUPS_CSPACE_CMYK, 4},
                {"kvsample-mono.ppd", CUPS_CSPACE_K, 1}};
    for (const Row& r : rows) {
        const std::vector<RasterPage> pages = print(r.ppd, "");
        ASSERT_EQ(last_.status, 0) << r.ppd << last_.err;
        ASSERT_EQ(pages.size(), 4u) << r.ppd;
        for (const RasterPage& p : pages) {
            EXPECT_EQ(p.color_space, r.space) << r.ppd;
            EXPECT_EQ(p.colors, r.colors) << r.ppd;
            EXPECT_EQ(p.bits, 2u) << r.ppd;
            EXPECT_EQ(p.dpi, 600u) << r.ppd;
            EXPECT_NEAR(p.width, dots(595, 600), 1) << r.ppd;
            EXPECT_NEAR(p.height, dots(842, 600), 1) << r.ppd;
        }
        // The gradient page carries far more ink than the text page.
        EXPECT_GT(pages[1].total_ink(), 10 * pages[0].total_ink()) << r.ppd;
        EXPECT_GT(pages[0].total_ink(), 0.0) << r.ppd;
    }
}

TEST_F(CupsFilterChain, JobOptionsChooseSizeResolutionColourAndTurn) {
    struct Row {
        const char* name;
        const char* options;
        unsigned width, height, dpi;
        cups_cspace_t space;
    } rows[] = {
        {"A5 is fed turned", "PageSize=A5 page-ranges=4", dots(595, 600), dots(420, 600), 600,
         CUPS_CSPACE_CMYK},
        {"Letter", "PageSize=Letter page-ranges=1", dots(612, 600), dots(792, 600), 600,
         CUPS_CSPACE_CMYK},
        {"1200 dpi", "Resolution=1200x1200dpi page-ranges=1", dots(595, 1200), dots(842, 1200), 1200,
         CUPS_CSPACE_CMYK},
        {"mono mode", "KVColorMode=mono page-ranges=2", dots(595, 600), dots(842, 600), 600,
         CUPS_CSPACE_K},
        {"automatic colour, text page", "KVColorMode=Auto page-ranges=1", dots(595, 600),
         dots(842, 600), 600, CUPS_CSPACE_K},
        {"automatic colour, gradient page", "KVColorMode=Auto page-ranges=2", dots(595, 600),
         dots(842, 600), 600, CUPS_CSPACE_CMYK},
    };
    for (const Row& r : rows) {
        const std::vector<RasterPage> pages = print("kvsample-color.ppd", r.options);
        ASSERT_EQ(last_.status, 0) << r.name << last_.err;
        ASSERT_EQ(pages.size(), 1u) << r.name;
        EXPECT_NEAR(pages[0].width, r.width, 1) << r.name;
        EXPECT_NEAR(pages[0].height, r.height, 1) << r.name;
        EXPECT_EQ(pages[0].dpi, r.dpi) << r.name;
        EXPECT_EQ(pages[0].color_space, r.space) << r.name;
    }
}

// Mean darkness (1 - grey level) of page `page` of the sample, rendered
// straight from the PDF at 72 dpi.
double rendered_darkness(const kvtest::TempDir& dir, int page) {
    const std::string out = dir.file("page.pgm");
    const std::string n = std::to_string(page);
    e2e::RunResult r = e2e::run(
        {KV_E2E_RENDERER, "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=pgmraw", "-r72",
         "-dFirstPage=" + n, "-dLastPage=" + n, "-sOutputFile=" + out, KV_SAMPLE_PDF},
        {}, dir.file("gs.out"));
    const std::string pgm = kvtest::read_file(out);
    // Header: "P5", width, height, maxval, with "#" comment lines between.
    unsigned v[3] = {};
    size_t pos = 2;
    for (unsigned& field : v) {
        while (pos < pgm.size() &&
               (std::isspace(static_cast<unsigned char>(pgm[pos])) || pgm[pos] == '#')) {
            if (pgm[pos] == '#') pos = pgm.find('\n', pos);
            if (pos == std::string::npos) return -1;
            ++pos;
        }
        size_t used = 0;
        field = static_cast<unsigned>(std::stoul(pgm.substr(pos, 12), &used));
        pos += used;
    }
    const unsigned w = v[0], h = v[1];
    const size_t first = pos + 1;
    if (r.status != 0 || pgm.rfind("P5", 0) != 0 || v[2] != 255 ||
        pgm.size() < first + size_t{w} * h)
        return -1;
    double sum = 0;
    for (size_t i = 0; i < size_t{w} * h; ++i)
        sum += 1.0 - static_cast<unsigned char>(pgm[first + i]) / 255.0;
    return sum / (double{1} * w * h);
}

TEST_F(CupsFilterChain, InkCoverageFollowsTheRenderedPage) {
    for (int page : {1, 2}) {
        const double expected = rendered_darkness(dir_, page);
        ASSERT_GE(expected, 0.0);
        const std::vector<RasterPage> pages =
            print("kvsample-mono.ppd", "page-ranges=" + std::to_string(page));
        ASSERT_EQ(last_.status, 0) << last_.err;
        ASSERT_EQ(pages.size(), 1u);
        EXPECT_NEAR(pages[0].total_ink(), expected, 0.03 + 0.15 * expected) << "page " << page;
    }
}

// A document the renderer cannot read fails the job with a clear line, and
// nothing is left in the temporary directory.
TEST_F(CupsFilterChain, UnrenderableDocumentFailsTheJobAndLeavesNoFile) {
    const std::string doc = dir_.file("broken.pdf");
    FILE* f = fopen(doc.c_str(), "w");
    ASSERT_NE(f, nullptr);
    fputs("%PDF-1.4\nthis is not a document\n", f);
    fclose(f);
    const e2e::RunResult r = e2e::run(
        {KV_E2E_KVPDFDRV, "7", "alice", "broken", "1", "", doc},
        {{"PPD", ppd("kvsample-color.ppd")}, {"TMPDIR", dir_.file("tmp")}}, dir_.file("out.ras"));
    EXPECT_EQ(r.status, 255) << r.err;
    EXPECT_NE(r.err.find("ERROR: zqrendermodule: the document cannot be rendered"),
              std::string::npos)
        << r.err;
    EXPECT_TRUE(e2e::list_dir(dir_.file("tmp")).empty());
}

// With the driver installed system-wide, CUPS's filter folder already holds
// a kvpdfdrv. Staging over such a folder (a copy of the system's with a
// foreign kvpdfdrv that only fails) still runs the kvpdfdrv under test.
TEST_F(CupsFilterChain, StagingOverAnInstalledDriverRunsTheOneUnderTest) {
    const std::string installed = dir_.file("installed");
    ASSERT_TRUE(e2e::stage_server_bin(installed, "/bin/false"));
    const std::string foreign = installed + "/filter/kvpdfdrv";
    ASSERT_EQ(unlink(foreign.c_str()), 0);
    FILE* f = fopen(foreign.c_str(), "w");
    ASSERT_NE(f, nullptr);
    fputs("#!/bin/sh\necho 'ERROR: foreign kvpdfdrv' >&2\nexit 1\n", f);
    fclose(f);
    ASSERT_EQ(chmod(foreign.c_str(), 0755), 0);

    const std::string staged = dir_.file("staged");
    ASSERT_TRUE(e2e::stage_server_bin(staged, KV_E2E_KVPDFDRV, installed));
    char target[4096] = {};
    ASSERT_GT(readlink((staged + "/filter/kvpdfdrv").c_str(), target, sizeof target - 1), 0);
    EXPECT_EQ(std::string(target), KV_E2E_KVPDFDRV);
    use_server_bin(staged);
    const std::vector<RasterPage> pages = print("kvsample-mono.ppd", "page-ranges=1");
    ASSERT_EQ(last_.status, 0) << last_.err;
    EXPECT_EQ(pages.size(), 1u);
    EXPECT_EQ(last_.err.find("foreign"), std::string::npos) << last_.err;
}

}  // namespace
