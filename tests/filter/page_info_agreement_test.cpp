// SPDX-License-Identifier: Apache-2.0
// The page information of a job as the filter derives it without a module
// and as the stand-in rendering module answers command 17: two readings
// written apart, held to the same expected fields, then to each other on
// generated texts, and once through the real pipes of both client modes.
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kvpk_attr.h"
#include "kvpk_client.h"
#include "kvpk_page_info.h"
#include "kvpk_test_support.h"
#include "render_request.h"

namespace {

// page_name, page_orient, resolution, color_mode, media_type, toner_save,
// bind_edge, bind_edge_shift, duplex.
using Fields = std::vector<std::string>;

// The order has to match the enum that indexes these lists in the table test below, as well as
// kDefaults.
Fields fields(const kvpkPageInfo& i) {
    return {i.page_name,  i.page_orient, i.resolution,      i.color_mode, i.media_type,
            i.toner_save, i.bind_edge,   i.bind_edge_shift, i.duplex};
}

// What the filter keeps and derives in direct mode.
Fields filter_fields(const std::string& job) {
    kvpkAttrList attrs;
    kvpkAttrParse(attrs, job.c_str());
    // Nothing is set beforehand, so this relies on the derivation writing a terminated string into
    // each of the nine fields.
    kvpkPageInfo info;
    kvpk_derive_page_info(attrs.get(), info);
    return fields(info);
}

// What the filter reads from the stand-in module's answer, into a record
// whose every field was set before: the answer must give all nine.
Fields module_fields(const std::string& job) {
    // The answer counts its closing NUL as part of its length, as a payload on the wire does.
    const std::string answer = page_info_text(job);
    EXPECT_TRUE(!answer.empty() && answer.back() == '\0') << "the answer carries its NUL";
    kvpkPageInfo info;
    std::memset(&info, 0, sizeof info);
    for (char* f : {info.page_name, info.page_orient, info.resolution, info.color_mode,
                    info.media_type, info.toner_save, info.bind_edge, info.bind_edge_shift,
                    info.duplex}) {
        // A field the answer leaves out stays "unset", which matches no expected row and so shows
        // up as a difference.
        std::strcpy(f, "unset");
    }
    // Going through c_str() ends the view at the first NUL, so the terminator does not become part
    // of the parsed text.
    kvpk_parse_page_info(std::string_view(answer.c_str()), info);
    return fields(info);
}

const Fields kDefaults{"A4", "portrait", "600", "gray", "", "", "Left", "0", "False"};

// Works on its own copy, so kDefaults stays as it is and calls can be nested to change two fields.
Fields with(Fields f, size_t index, std::string value) {
    f[index] = std::move(value);
    return f;
}

TEST(PageInfoAgreement, BothReadingsGiveTheExpectedFields) {
    // The values are positions in Fields, so they must keep the order in which fields() lists the
    // members.
    enum { kName, kOrient, kRes, kColor, kMedia, kToner, kEdge, kShift, kDuplex };
    struct Row {
        const char* name;
        std::string job;
        Fields expected;
    };
    // Each row is one job text and the record both readings must give. A key runs to the next '=',
    // so in "KVDocName=a;b;PageSize=A5;" the second key is "b;PageSize" and the page stays A4.
    // Only the exact words count for colour and duplex: "Mono" is not "mono" and gives color,
    // "false" gives True. A shift of 99999999999 is held to the gutter of 30, but keeps its text
    // when the gutter is just as large.
    const Row rows[] = {
        {"empty job: the defaults", "", kDefaults},
        {"a job as the filter writes it",
         "KVModelMethod=3;KVMaxGutter=20;PageSize=Letter;MediaType=Thick;InputSlot=Manual;"
         "Duplex=DuplexTumble;BindEdge=Top;Resolution=1200;KVTonerSaving=On;"
         "KVColorMode=color;KVBindEdgeShift=12.5;KVUsrName=ann;KVJobUser=ann;KVDocName=r;"
         "KVCopies=2;",
         {"Letter", "portrait", "1200", "color", "Thick", "On", "Top", "12.5", "True"}},
        {"keys in any case, the last pair wins", "pagesize=A5;PAGESIZE=B5;kvcolormode=mono;",
         with(kDefaults, kName, "B5")},
        {"values compared exactly", "KVColorMode=Mono;Duplex=false;",
         with(with(kDefaults, kColor, "color"), kDuplex, "True")},
        {"Duplex None is one-sided", "Duplex=True;duplex=None;", kDefaults},
        {"media type from a slot that takes it", "KVModelMethod=1;MediaType=Thick;InputSlot=auto;",
         with(kDefaults, kMedia, "Thick")},
        {"no media type from a tray", "KVModelMethod=1;MediaType=Thick;InputSlot=Tray1;",
         kDefaults},
        {"no media type without bit 1", "KVModelMethod=2;MediaType=Thick;InputSlot=Auto;",
         kDefaults},
        {"no toner saving without bit 2", "KVModelMethod=1;KVTonerSaving=On;", kDefaults},
        {"shift above the default gutter", "KVBindEdgeShift=45;", with(kDefaults, kShift, "30")},
        {"negative shift", "KVBindEdgeShift=-5;KVMaxGutter=50;", kDefaults},
        {"shift within the model's gutter", "KVMaxGutter= 50;KVBindEdgeShift=45mm;",
         with(kDefaults, kShift, "45mm")},
        {"shift beyond 32 bits", "KVBindEdgeShift=99999999999;", with(kDefaults, kShift, "30")},
        {"gutter beyond 32 bits", "KVMaxGutter=99999999999;KVBindEdgeShift=99999999999;",
         with(kDefaults, kShift, "99999999999")},
        {"the media section", " ps:x=1; updf:MediaSize=iso_a3_297x420mm; MediaPageRotation=90;",
         with(with(kDefaults, kName, "A3"), kOrient, "90")},
        {"a media name of no size is dropped", "PageSize=A5;updf:MediaSize=custom_320x450mm;",
         with(kDefaults, kName, "A5")},
        {"a custom size", "updf:MediaSize=custom_200x296mm;",
         with(kDefaults, kName, "4x_postcard")},
        {"a custom size in inches of no row", "PageSize=A5;updf:MediaSize=custom_8x12in;",
         with(kDefaults, kName, "A5")},
        {"MediaSize outside the media section", "MediaSize=iso_a3_297x420mm;", kDefaults},
        {"a title with ';' swallows the next key", "KVDocName=a;b;PageSize=A5;", kDefaults},
        {"a title that opens the media section",
         "KVDocName=x;updf:MediaSize=na_letter_8.5x11in;Duplex=DuplexNoTumble;",
         with(with(kDefaults, kName, "Letter"), kDuplex, "True")},
        {"blanks: before a key or a value skipped, in a key and after a value kept",
         "PageSize =A5;Resolution=  300 ;\tBindEdge=Top",
         with(with(kDefaults, kRes, "300 "), kEdge, "Top")},
        {"a tail without '='", "BindEdge=Top;trailing", with(kDefaults, kEdge, "Top")},
        {"a value longer than a field is cut to 63", "PageSize=" + std::string(70, 'p') + ";",
         with(kDefaults, kName, std::string(63, 'p'))},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(filter_fields(r.job), r.expected) << "filter: " << r.name;
        EXPECT_EQ(module_fields(r.job), r.expected) << "module: " << r.name;
    }
}

// Texts made of the words both readings react to, in any order: wherever
// one reading slips (a section, a case, a bound, a blank), they part.
TEST(PageInfoAgreement, BothReadingsAgreeOnGeneratedTexts) {
    // '=' stands in the list twice and ';' three times, so they are drawn more often and more of
    // the texts hold complete pairs. The words are joined without separators, which also produces
    // run-together keys and values.
    const char* const words[] = {
        "PageSize", "pagesize", "MediaSize", "MediaPageRotation", "Orientation",
        "KVModelMethod", "MediaType", "InputSlot", "KVTonerSaving", "KVBindEdgeShift",
        "KVMaxGutter", "Duplex", "KVColorMode", "BindEdge", "Resolution", "=", "=", ";", ";",
        ";", " ", "\t", "ps:", "updf:", "mono", "Auto", "MANUAL", "None", "False", "3", "-7",
        "45", "99999999999", "iso_a4_210x297mm", "custom_8.5x11in", "custom_450x320mm",
        "custom_x", "A3", "x"};
    // The fixed seed makes a run repeatable with the same standard library, so a reported text
    // comes up again.
    std::mt19937 random(20);
    std::uniform_int_distribution<size_t> pick(0, std::size(words) - 1);
    std::uniform_int_distribution<int> length(1, 40);
    int differing = 0;
    // Stops after five differences, since one slip in a reading can show in a great many of the
    // 4000 texts.
    for (int i = 0; i < 4000 && differing < 5; ++i) {
        std::string job;
        for (int n = length(random); n > 0; --n) job += words[pick(random)];
        // No expected value exists for a random text; the test shows only that the two readings
        // agree, while the table above ties them to the right answer.
        if (filter_fields(job) != module_fields(job)) {
            ADD_FAILURE() << "the readings part on: \"" << job << "\"";
            ++differing;
        }
    }
}

// The same jobs through the client's two modes: the render-mode stand-in
// module's answer over the pipes and the filter's own derivation.
TEST(PageInfoAgreement, ModuleAnswerOverThePipesMatchesDirectMode) {
    KV_REQUIRE_STAND_IN();
    kvtest::TempFile out("out");
    const int out_fd = open(out.path().c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(out_fd, 0);
    const auto page_info = [out_fd](const std::string& fault, const std::string& job) {
        kvtest::StandInEnv env(fault);
        // Must be set before kvpkNew, because a child process gets its environment when it is
        // started. StandInEnv does not handle this variable, so the lambda removes it itself.
        setenv("KV_STUB_MODULE_RENDER", "1", 1);
        kvpkClient* client = kvpkNew(3, out_fd);
        kvpkPageInfo info;
        // Keeps the nine strings readable, as empty ones, if no client could be made.
        std::memset(&info, 0, sizeof info);
        // A lambda that returns a value cannot use the ASSERT macros, so the null case is guarded
        // by hand and the clean-up below is still reached.
        EXPECT_NE(client, nullptr);
        if (client != nullptr) {
            EXPECT_EQ(client->mode, fault.empty() ? 1 : 0);
            EXPECT_EQ(kvpkSetJobAttr(client, job.c_str()), 0);
            EXPECT_EQ(kvpkGetPageInfo(client, &info), 0);
            EXPECT_EQ(kvpkDestroy(client), 0);
        }
        unsetenv("KV_STUB_MODULE_RENDER");
        return fields(info);
    };
    // The first job has a shift of 45, above the default gutter of 30; the second has a PageSize
    // of 71 characters, more than the 63 a field keeps.
    for (const std::string& job :
         {std::string("KVModelMethod=3;MediaType=Thick;InputSlot=Manual;KVTonerSaving=On;"
                      "KVColorMode=color;Duplex=DuplexTumble;KVBindEdgeShift=45;"),
          "updf:MediaSize=jis_b5_182x257mm;MediaPageRotation=landscape;PageSize=" +
              std::string(70, 'q') + "x;"}) {
        // Each call sets up and takes down its own environment and client, so the order in which
        // the two are evaluated does not matter.
        EXPECT_EQ(page_info("", job), page_info("absent", job)) << job;
    }
    close(out_fd);
}

}  // namespace
