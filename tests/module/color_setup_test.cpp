// SPDX-License-Identifier: Apache-2.0
// The pure parts of the colour pipeline: raster format, engine set-up values
// worked out from the parameter list, and the options-file name correction.
#include <gtest/gtest.h>
#include <string>

#include "color_setup.h"
#include "color_test_support.h"
#include "options_file.h"
#include "raster_format.h"

namespace {

using kvtest::TempFile;

TEST(RasterFormat, SlotsAndFormatCodeFollowColorSpaceDepthAndMode) {
    struct Row {
        const char* space;  // null: no KVPrtColorSpace
        const char* depth;  // null: no KVOutputDepth
        int color_mode;
        int bpp, planes;
        unsigned code;
    } rows[] = {
        {"RGB", nullptr, 2, 24, 1, 2},   {"rgb24", nullptr, 0, 24, 1, 2},
        {"Gray", nullptr, 1, 8, 1, 1},   {"RGB", "2", 1, 8, 1, 1},
        {"CMYK", nullptr, 2, 2, 4, 132}, {"cmyk", nullptr, 1, 2, 1, 135},
        {"CMYK", "1", 2, 1, 4, 131},     {"CMYK", "8", 2, 8, 4, 134},
        {"KCMY", nullptr, 2, 1, 4, 131}, {nullptr, nullptr, 2, 1, 1, 134},
        {nullptr, "2", 2, 1, 1, 134},    {"Gra", nullptr, 2, 1, 4, 131},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.space ? row.space : "-") + "/" +
                     (row.depth ? row.depth : "-") + "/" + std::to_string(row.color_mode));
        TestList list{
            {"PageSize", "A4"}, {"KVPrtColorSpace", row.space}, {"KVOutputDepth", row.depth}};
        int bpp = 1, planes = 1;
        ASSERT_EQ(raster_format(list.get(), row.color_mode, &bpp, &planes), 0);
        EXPECT_EQ(bpp, row.bpp);
        EXPECT_EQ(planes, row.planes);
        EXPECT_EQ(raster_format_code(bpp, planes), row.code);
    }
    int bpp = 1, planes = 1;
    EXPECT_EQ(raster_format(nullptr, 2, &bpp, &planes), -1);
}

TEST(ColorSetup, MatchingRecordsTakeMethodAndProfileOnlyTogether) {
    struct Row {
        const char* method;
        const char* profile;
        uint8_t i0, i1, i2;
        int32_t profile_code;
    } rows[] = {
        {"Saturation", nullptr, 4, 0, 2, 0},
        {nullptr, "HDTVgamma2.4", 4, 0, 2, 0},
        {"Saturation", "HDTVgamma2.4", 2, 2, 2, 4},
        {"vividPHOTO", "srgbv3.0(kavri)", 5, 5, 5, 6},
        {"CustomColor_1", "HDTVgamma1.5", 4, 0, 2, 0},
        {"customcolor_1", "HDTVgamma2.1", 4, 0, 2, 0},
        {"Monitor", "Unknown", 0, 0, 0, 0},
        {"Unknown", "HDTVgamma1.8", 4, 0, 2, 2},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.method ? row.method : "-") + "/" +
                     (row.profile ? row.profile : "-"));
        TestList list{{"KVPrinterName", "P"},
                      {"KVMatchingMethod", row.method},
                      {"KVMonitorProfile", row.profile}};
        ColorSetup s;
        ASSERT_TRUE(color_setup_from_list(list.get(), 2, &s));
        const uint8_t intents[3] = {row.i0, row.i1, row.i2};
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(s.records[i].colorMode, 0);  // no KVColorMode
            EXPECT_EQ(s.records[i].intent, intents[i]) << i;
            EXPECT_EQ(s.records[i].constOne, 1);
            EXPECT_EQ(s.records[i].reserved, 0);
            EXPECT_EQ(s.records[i].profile, row.profile_code);
        }
    }
    TestList with_mode{{"KVPrinterName", "P"}, {"KVColorMode", "mono"}};
    ColorSetup s;
    ASSERT_TRUE(color_setup_from_list(with_mode.get(), 1, &s));
    EXPECT_EQ(s.records[0].colorMode, 1);
    EXPECT_EQ(s.records[2].colorMode, 1);
}

TEST(ColorSetup, ModeAndHalftoneFlags) {
    struct Row {
        const char* name;
        int color_mode;
        const char* kv_color_mode;
        const char* depth;
        const char* draft;
        const char* host_draft;
        const char* halftone;        // KVHalftone, read in mono
        const char* color_halftone;  // KVColorHalftone, read in colour
        int components, mode_flags, halftone_flags;
    } rows[] = {
        {"mono, colour mode named", 1, "mono", nullptr, nullptr, nullptr, nullptr, nullptr, 1, 0,
         0x82},
        {"mono halftone", 1, "mono", nullptr, nullptr, nullptr, "Resolution", "Off", 1, 0, 0x83},
        {"colour halftone", 2, "color", "1", nullptr, nullptr, "Off", "ColorTone", 2, 1, 0x200},
        {"no mode, no depth", 2, nullptr, nullptr, nullptr, nullptr, nullptr, "off", 2, 1, 0x4000},
        {"depth 2", 0, nullptr, "2", nullptr, nullptr, nullptr, "Gradation", 2, 1, 0x80},
        {"depth 0", 2, nullptr, "0", nullptr, nullptr, nullptr, nullptr, 2, 1, 0x80},
        {"draft", 2, nullptr, nullptr, "TrueDraft", "x", nullptr, nullptr, 2, 0x21, 0},
        {"draft mono", 1, nullptr, "1", "true", "", nullptr, nullptr, 1, 0x20, 2},
        {"draft, no host", 2, nullptr, nullptr, "True", nullptr, nullptr, nullptr, 2, 1, 0},
        {"draft false", 2, nullptr, nullptr, "False", "x", nullptr, nullptr, 2, 1, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TestList list{{"KVPrinterName", "P"},
                      {"KVColorMode", row.kv_color_mode},
                      {"KVOutputDepth", row.depth},
                      {"KVDraftMode", row.draft},
                      {"KVHostDraftMode", row.host_draft},
                      {"KVHalftone", row.halftone},
                      {"KVColorHalftone", row.color_halftone}};
        ColorSetup s;
        ASSERT_TRUE(color_setup_from_list(list.get(), row.color_mode, &s));
        EXPECT_EQ(s.components, row.components);
        EXPECT_EQ(s.mode_flags, row.mode_flags);
        EXPECT_EQ(s.halftone_flags, row.halftone_flags);
    }
}

TEST(ColorSetup, PageSizeCodes) {
    struct Row {
        const char* page_size;
        int code;
    } rows[] = {{"Letter", 1},         {"a4", 9},        {"jenv_you_chou3", 73},
                {"4x_postcard", 4300}, {"Foolscap", 14}, {"A_Foolscap", 256},
                {"Tabloid", 256},      {nullptr, 256}};
    for (const Row& row : rows) {
        TestList list{{"KVPrinterName", "P"}, {"PageSize", row.page_size}};
        ColorSetup s;
        ASSERT_TRUE(color_setup_from_list(list.get(), 2, &s));
        EXPECT_EQ(s.page_size_code, row.code) << (row.page_size ? row.page_size : "absent");
    }
}

TEST(ColorSetup, DataNamePrefersGenericNameAndIsCutAt255) {
    ColorSetup s;
    TestList both{{"KVPrinterName", "Printer"}, {"KVGenericDatName", "Generic"}};
    ASSERT_TRUE(color_setup_from_list(both.get(), 2, &s));
    EXPECT_STREQ(s.data_name, "Generic");
    TestList printer{{"KVPrinterName", "Printer"}};
    ASSERT_TRUE(color_setup_from_list(printer.get(), 2, &s));
    EXPECT_STREQ(s.data_name, "Printer");
    const std::string long_name(300, 'n');
    TestList long_list{{"KVGenericDatName", long_name.c_str()}};
    ASSERT_TRUE(color_setup_from_list(long_list.get(), 2, &s));
    EXPECT_EQ(std::string(s.data_name), long_name.substr(0, 255));
    TestList neither{{"PageSize", "A4"}};
    EXPECT_FALSE(color_setup_from_list(neither.get(), 2, &s));
    EXPECT_FALSE(color_setup_from_list(nullptr, 2, &s));
}

TEST(OptionsFile, CorrectGrayExtendsNameOnlyForTrueAndWhenItFits) {
    const std::string suffix = "*KVCMCorrectGray";
    struct Row {
        const char* text;
        size_t name_len;
        bool extended;
    } rows[] = {
        {"*KVCMCorrectGray: TRUE\n", 8, true},
        {"*Other: x\n*KVCMCorrectGray: \"TRUE\"\n", 238, true},
        {"*KVCMCorrectGray: TRUE\n", 239, false},
        {"*KVCMCorrectGray: True\n", 8, false},
        {"*KVCMCorrectGray:TRUE\n", 8, true},
        {"*KVCMCorrectGrayTRUE\n", 8, false},  // the value starts at the second character
        {"*kvcmcorrectgray: TRUE\n", 8, false},
        {"*KVCMCorrectGray: FALSE\n*KVCMCorrectGray: TRUE\n", 8, false},  // first line wins
        {"*KVCMCorrectGray", 8, false},
        {"", 8, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.text) + " / " + std::to_string(row.name_len));
        TempFile file(row.text);
        char name[256] = {};
        const std::string original(row.name_len, 'n');
        original.copy(name, original.size());
        correct_gray_name_from(file.path().c_str(), name, sizeof name);
        EXPECT_EQ(std::string(name), row.extended ? original + suffix : original);
    }
}

TEST(OptionsFile, MissingFileOrTinyBufferLeavesNameAlone) {
    char name[8] = "abc";
    correct_gray_name_from("/nonexistent/options.conf", name, sizeof name);
    EXPECT_STREQ(name, "abc");
    TempFile file("*KVCMCorrectGray: TRUE\n");
    correct_gray_name_from(file.path().c_str(), name, 0);
    correct_gray_name_from(file.path().c_str(), name, sizeof name);
    EXPECT_STREQ(name, "abc");
    correct_gray_name_from(file.path().c_str(), nullptr, 256);
}

}  // namespace
