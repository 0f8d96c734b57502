// SPDX-License-Identifier: Apache-2.0
// The rendering module's reading of the job option string: what reaches
// kvrasterpdl's command line, the resolution it renders at, and the page
// information of command 17.
#include <cups/cups.h>

#include <string>

#include <gtest/gtest.h>

#include "render_request.h"

namespace {

// Job texts are name=value pairs, each ended by a semicolon. In the first row KVCopies is 9 and
// then 2, so copies must be "2", and KVJobUser=ann beats KVUsrName=bob. Values out of range leave
// the defaults, "1" copy and 600 dpi, instead of failing the parse.
TEST(RenderRequest, TakesUserTitleCopiesAndResolutionFromTheirLastPairs) {
    struct Row {
        const char* name;
        const char* job;
        const char* user;
        const char* title;
        const char* copies;
        int dpi;
    } rows[] = {
        {"filter's own pairs", "KVCopies=9;KVUsrName=bob;KVJobUser=ann;KVDocName=t1;KVCopies=2;",
         "ann", "t1", "2", 600},
        {"no KVJobUser: KVUsrName stands in", "KVUsrName=bob;Resolution=1200dpi;", "bob", "", "1",
         1200},
        {"KVJobUser wins whatever the order", "KVJobUser=ann;KVUsrName=bob;", "ann", "", "1", 600},
        {"copies without digits keep 1", "KVCopies=x;", "", "", "1", 600},
        {"copies of five digits keep 1", "KVCopies=10000;", "", "", "1", 600},
        {"resolution below the range", "Resolution=10dpi;", "", "", "1", 600},
        {"resolution above the range", "Resolution=99999999999dpi;", "", "", "1", 600},
        {"resolution at the top of the range", "Resolution=2400x2400dpi;", "", "", "1", 2400},
        {"empty text", "", "", "", "1", 600},
    };
    for (const Row& r : rows) {
        const RenderRequest req = parse_render_request(r.job);
        // EXPECT rather than ASSERT, so a mismatch does not hide the remaining fields and rows;
        // the row name tells which one failed.
        EXPECT_EQ(req.user, r.user) << r.name;
        EXPECT_EQ(req.title, r.title) << r.name;
        EXPECT_EQ(req.copies, r.copies) << r.name;
        EXPECT_EQ(req.resolution, r.dpi) << r.name;
    }
}

// Only a job that kvrasterpdl prints in grey because it says so is rendered
// grey: the last KVColorMode is "mono", in any case.
TEST(RenderRequest, RendersGreyOnlyForAMonoJob) {
    // The "monochrome" row shows that the whole value must match, not a prefix, and a later Auto
    // cancels an earlier mono.
    const struct {
        const char* job;
        bool mono;
    } rows[] = {
        {"KVColorMode=mono;", true},
        {"KVColorMode=MoNo;", true},
        {"KVColorMode=color;PageSize=A4;KVColorMode=mono;", true},
        {"KVColorMode=mono;KVColorMode=Auto;", false},
        {"KVColorMode=color;", false},
        {"KVColorMode=monochrome;", false},
        {"KVColorMode=;", false},
        {"PageSize=A4;", false},
    };
    for (const auto& r : rows) EXPECT_EQ(parse_render_request(r.job).mono, r.mono) << r.job;
}

// The option text goes through cupsParseOptions in kvrasterpdl: every pair
// must come back with its value unchanged, however hostile the value.
TEST(RenderRequest, OptionTextRoundTripsThroughCupsParseOptions) {
    // Seven pieces go in and four come out: the name with a space, the empty name and the piece
    // without an equals sign are dropped.
    const std::string job =
        "PageSize=A4;KVDocName=a 'quoted' \"title\" {x} back\\slash;KVColorMode=mono;"
        "bad name=dropped;=empty-name;no-equals;KVJobNote= lead and trail ;";
    const RenderRequest req = parse_render_request(job);
    cups_option_t* options = nullptr;
    const int n = cupsParseOptions(req.options.c_str(), 0, &options);
    // The exact count catches a badly escaped value that splits into extra options, which the
    // lookups by name below would not notice.
    ASSERT_EQ(n, 4);
    EXPECT_STREQ(cupsGetOption("PageSize", n, options), "A4");
    EXPECT_STREQ(cupsGetOption("KVDocName", n, options), "a 'quoted' \"title\" {x} back\\slash");
    EXPECT_STREQ(cupsGetOption("KVColorMode", n, options), "mono");
    EXPECT_STREQ(cupsGetOption("KVJobNote", n, options), " lead and trail ");
    // cupsGetOption returns pointers into this array, so it is freed after the last comparison.
    cupsFreeOptions(n, options);
}

TEST(RenderRequest, PageInformationIsDerivedWithDefaults) {
    // The expected text includes a final NUL. It is added as a char to a std::string because a NUL
    // inside the literal would be lost in the conversion.
    EXPECT_EQ(page_info_text(""),
              std::string("page_name=A4;page_orient=portrait;resolution=600;color_mode=gray;"
                          "media_type=;toner_save=;bind_edge=Left;bind_edge_shift=0;"
                          "duplex=False;") +
                  '\0');
    const std::string info = page_info_text(
        "KVModelMethod=3;PageSize=A5;KVColorMode=color;MediaType=Thick;"
        "InputSlot=Auto;KVTonerSaving=True;Duplex=DuplexNoTumble;");
    // The closing semicolon makes the whole value count: "page_name=A5;" is not found in
    // "page_name=A50;".
    for (const char* want : {"page_name=A5;", "color_mode=color;", "media_type=Thick;",
                             "toner_save=True;", "duplex=True;"}) {
        EXPECT_NE(info.find(want), std::string::npos) << want;
    }
}

}  // namespace
