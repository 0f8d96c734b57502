// SPDX-License-Identifier: Apache-2.0
// The module parameter string and the list built from it, on real libcups
// parsing of our fixture PPDs.
#include "parameter_string.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "param_list.h"
#include "parameter_list_builder.h"
#include "parameter_paper_size.h"
#include "ppd_adapter.h"

namespace {

// The fixture directory comes from the build as a macro. It has to stay above the paths below,
// since constants in one file are initialised in the order they are written.
const std::string kFixtures = KV_FIXTURES;
const std::string kJobPpd = kFixtures + "/module_job.ppd";
const std::string kGrayPpd = kFixtures + "/module_gray.ppd";
const std::string kNoKeysPpd = kFixtures + "/module_nokeys.ppd";

// Builds the string with separate sources for the parsed PPD and the scanned text. By default both
// are `ppd_path`; a test can give `text_path` to change just the text that is scanned for module
// keywords.
std::optional<std::string> build(const std::string& ppd_path, const char* options, int copies,
                                 const char* user = "alice", const char* title = "report",
                                 const std::string& text_path = "") {
    CupsOptions parsed(options);
    PpdFile ppd = ppd_open_marked(ppd_path.c_str(), parsed.data(), parsed.count());
    if (ppd == nullptr) ADD_FAILURE() << "libcups cannot open " << ppd_path;
    const std::string& path = text_path.empty() ? ppd_path : text_path;
    return build_parameter_string(ppd.get(), path.c_str(), parsed.data(), parsed.count(), copies,
                                  user, title);
}

TEST(DotsToTenthMm, ConversionsAndRounding) {
    struct Row {
        int64_t resolution, tenth_dots, expected;
    } rows[] = {
        {600, 49580, 2099},
        {600, 70160, 2970},
        {600, 51000, 2159},
        {600, 66000, 2794},
        {600, 0, 0},
        {0, 49580, 0},
        {-600, 49580, 0},
        {600, -49580, -2098},
        {254, 24, 2},  // 2.4 rounds down
        {254, 26, 3},  // 2.6 rounds up
        {1, std::numeric_limits<int64_t>::max(), std::numeric_limits<int64_t>::max()},
    };
    // The value -49580 gives -2098, not -2099: half is added and the result is cut towards zero,
    // so rounding is not symmetric around 0.
    for (const Row& r : rows) {
        EXPECT_EQ(dots_to_tenth_mm(r.resolution, r.tenth_dots), r.expected)
            << r.resolution << " " << r.tenth_dots;
    }
    // Points are cut to whole dots, not rounded: 842 * 600 / 72 = 7016.67 gives 7016.
    EXPECT_EQ(points_to_dots(600, 595.0f), 4958);
    EXPECT_EQ(points_to_dots(600, 842.0f), 7016);
    EXPECT_EQ(points_to_dots(std::numeric_limits<long>::max(), 1e30f),
              std::numeric_limits<int64_t>::max());
}

// The rows also cover input with a ';' in it. DEVICE_URI is cut there, so the text behind it
// cannot become a pair of its own.
TEST(ParameterString, PairsByCondition) {
    setenv("DEVICE_URI", "kv://host/q;KVPrinterName=evil", 1);
    struct Row {
        const char* ppd;
        const char* options;
        // A count above 1 wins over the KVCopies option, and 1 gives way to it. With -1 the pair
        // appears just when the option is given, -2 writes 1, and 0 or -3 leaves the pair out.
        int copies;
        const char* title;
        // Most of these texts start with ';', so they match at the start of a pair and not inside
        // another key or value.
        std::vector<std::string> present;
        std::vector<std::string> absent;
    } rows[] = {
        {"job", "KVCopies=5", 3, "report", {";KVCopies=3;"}, {}},
        {"job", "KVCopies=5", 1, "report", {";KVCopies=5;"}, {}},
        {"job", "KVCopies=5;x", -1, "report", {";KVCopies=5;"}, {"5;x"}},
        {"job", "Other=1", 1, "report", {";KVCopies=1;"}, {}},
        {"job", "Other=1", -1, "report", {}, {"KVCopies="}},
        {"job", "KVCopies=5", 0, "report", {}, {"KVCopies="}},
        {"job", "KVCopies=5", -3, "report", {}, {"KVCopies="}},
        {"job", "KVCopies=5", -2, "report", {";KVCopies=1;"}, {}},
        {"job", "Other=1", 1, "a;b", {";KVDocNameLen=3;KVDocName=a;b;KVJobUser="}, {}},
        {"job",
         "KVUsrName=bob",
         1,
         "report",
         {";KVUsrName=bob;", ";KVDocName=report;KVJobUser=alice;"},
         {"KVUsrName=alice", "KVUsrNameLen"}},
        {"job", "KVGutterShiftNum=1,5", 1, "r", {";KVGutterShiftNum=1.5;"}, {}},
        {"job", "KVGutterShiftNum=1,5,5", 1, "r", {";KVGutterShiftNum=1.5,5;"}, {}},
        {"job", "KVJobAccount=1,5", 1, "r", {";KVJobAccount=1,5;"}, {}},
        {"job",
         "Other=1",
         1,
         "r",
         {";KVTonerVolumeAdjustment=Off;KVTonerVolumeAdjustment=Off;"},
         {}},
        {"job", "Other=1", 1, "r", {"KVFeedDirection=A4:1,B5:3;KVDefaultCS=RGB;"}, {}},
        {"job", "Other=1", 1, "r", {";DEVICE_URI=kv://host/q;"}, {"evil"}},
        {"job",
         "PageSize=A4",
         1,
         "r",
         {";KVPageWidth=595.000000;KVPageLength=842.000000;KVPageLeft=12.000000;"
          "KVPageTop=830.000000;KVPageRight=583.000000;KVPageBottom=12.000000;",
          ";KVConvertUserPaperWidth=4958;KVConvertUserPaperLength=7016;"
          "KVConvertUserPaperWidthMM=2099;KVConvertUserPaperLengthMM=2970;"},
         {"KVOrgPageSize"}},
        {"job",
         "PageSize=Letter",
         1,
         "r",
         {";KVConvertUserPaperWidth=5100;KVConvertUserPaperLength=6600;"
          "KVConvertUserPaperWidthMM=2159;KVConvertUserPaperLengthMM=2794;"},
         {}},
        {"job",
         "PageSize=jenv_you_chou3",
         1,
         "r",
         {";KVOrgPageSize=jenv_you_chou3;", ";PageSize=jenv_you_chou3;"},
         {}},
        {"gray", "Other=1", 1, "r", {";KVDefaultCS=Gray;"}, {"KVPageWidth", "KVConvertUser"}},
    };
    // In KVGutterShiftNum just the first comma becomes a point, so "1,5,5" gives "1.5,5", while
    // KVJobAccount keeps its comma. Letter is 612 points wide: 612 * 600 / 72 = 5100 dots, or 2159
    // tenths of a millimetre.
    for (const Row& r : rows) {
        std::string ppd = std::string(r.ppd) == "job" ? kJobPpd : kGrayPpd;
        std::optional<std::string> s = build(ppd, r.options, r.copies, "alice", r.title);
        // Fatal, because the string is dereferenced from here on.
        ASSERT_TRUE(s.has_value()) << r.options;
        // rfind with position 0 tests the prefix alone, so the string has to begin with this text.
        EXPECT_EQ(s->rfind("ps:ColorDevice=", 0), 0u) << *s;
        for (const auto& text : r.present) {
            EXPECT_NE(s->find(text), std::string::npos) << r.options << ": " << text << "\n" << *s;
        }
        for (const auto& text : r.absent) {
            EXPECT_EQ(s->find(text), std::string::npos) << r.options << ": " << text << "\n" << *s;
        }
    }
    // The variable belongs to the whole process and would otherwise reach the later tests.
    unsetenv("DEVICE_URI");
}

TEST(ParameterString, NoModuleKeywordsNoString) {
    EXPECT_FALSE(build(kNoKeysPpd, "Other=1", 1).has_value());
    // The PPD itself opens here; the text to scan cannot be read, and that alone has to give no
    // string.
    EXPECT_FALSE(build(kJobPpd, "Other=1", 1, "a", "t", "/nonexistent/x.ppd").has_value());
}

// The feed-direction pair joins only while the scanned text stays within
// 4094 characters with it.
TEST(ParameterString, FeedDirectionPairFitsOrIsDropped) {
    // Each long line adds 12 + 242 + 1 = 255 characters as "KVMaxDocStr=...;", so 15 of them make
    // 3825. The last adds 248 for a value of 235, in all 4073. "KVFeedDirection=A4:1;" has 21
    // characters and reaches exactly 4094; with 236 it would be one too many.
    for (int last_value : {235, 236}) {
        // The process id keeps test processes that run at the same time from sharing the file.
        std::string path =
            testing::TempDir() + "/module_feed_fit_" + std::to_string(getpid()) + ".ppd";
        std::ofstream out(path);
        for (int i = 0; i < 15; ++i) out << "*KVMaxDocStr: \"" << std::string(242, 'x') << "\"\n";
        out << "*KVMaxDocStr: \"" << std::string(last_value, 'y') << "\"\n";
        out << "*KVFeedDirection: \"A4:1\"\n";
        // Closed before the build, so that buffered lines are on disk when the file is scanned.
        out.close();
        std::optional<std::string> s = build(kJobPpd, "Other=1", 1, "a", "t", path);
        ASSERT_TRUE(s.has_value());
        bool joined = s->find("KVFeedDirection=A4:1;") != std::string::npos;
        EXPECT_EQ(joined, last_value == 235) << "scanned " << (4073 + last_value - 235);
        std::remove(path.c_str());
    }
}

// Gives "<absent>" for a missing node, so a failed lookup shows up as a readable mismatch instead
// of a null access.
std::string list_value(ParamNode* list, const char* name) {
    ParamNode* n = param_find(list, name);
    return n == nullptr ? "<absent>" : n->value;
}

// Each input tries to add a pair or a length of its own. The user and title keep their text whole,
// including the leading blank, while the options and DEVICE_URI are cut at the ';'.
TEST(ParameterList, JobInputStaysInsideItsOwnPair) {
    setenv("PPD", kJobPpd.c_str(), 1);
    setenv("DEVICE_URI", "kv://q;KVGenericDatName=evil.dat", 1);
    ParamNode* list =
        build_parameter_list("KVJobAccount=KVUsrNameLen=15 KVMailBox=1;KVPrtColorSpace=Gray",
                             " al;ice", "x;KVPrinterName=evil", 1);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list_value(list, "KVPrinterName"), "Model1");
    EXPECT_EQ(list_value(list, "KVDocName"), "x;KVPrinterName=evil");
    EXPECT_EQ(list_value(list, "KVUsrName"), " al;ice");
    EXPECT_EQ(list_value(list, "KVJobUser"), " al;ice");
    // The length text stays a plain value of this option and must not change how KVUsrName is
    // read.
    EXPECT_EQ(list_value(list, "KVJobAccount"), "KVUsrNameLen=15");
    EXPECT_EQ(list_value(list, "KVMailBox"), "1");
    // CMYK shows that the "Gray" behind the ';' of KVMailBox did not get through.
    EXPECT_EQ(list_value(list, "KVPrtColorSpace"), "CMYK");
    EXPECT_EQ(list_value(list, "KVGenericDatName"), "generic.dat");
    EXPECT_EQ(list_value(list, "DEVICE_URI"), "kv://q");
    param_list_free(list);
    unsetenv("DEVICE_URI");
}

// A missing input of any kind gives a null list: null options, user or title, empty options, PPD
// unset, a PPD that cannot be used, or one without module keywords.
TEST(ParameterList, FailsWithoutWhatAJobNeeds) {
    const std::string missing = kFixtures + "/module_missing.ppd";
    struct Row {
        const char* ppd;  // null: PPD unset
        const char* options;
        const char* user;
        const char* title;
    } rows[] = {
        {kJobPpd.c_str(), nullptr, "u", "t"},
        {kJobPpd.c_str(), "a=1", nullptr, "t"},
        {kJobPpd.c_str(), "a=1", "u", nullptr},
        {kJobPpd.c_str(), "", "u", "t"},
        {nullptr, "a=1", "u", "t"},
        {missing.c_str(), "a=1", "u", "t"},
        {kNoKeysPpd.c_str(), "a=1", "u", "t"},
    };
    // Each row sets or clears PPD itself, so the value left by the test before, or by the previous
    // row, has no effect.
    for (const Row& r : rows) {
        if (r.ppd == nullptr) {
            unsetenv("PPD");
        } else {
            setenv("PPD", r.ppd, 1);
        }
        EXPECT_EQ(build_parameter_list(r.options, r.user, r.title, 1), nullptr)
            << (r.ppd ? r.ppd : "(unset)") << " " << (r.options ? r.options : "(null)");
    }
}

}  // namespace
