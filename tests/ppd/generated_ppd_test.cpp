// SPDX-License-Identifier: Apache-2.0
// The generated PPDs as CUPS and kvrasterpdl read them: each model names
// itself for device matching and carries the version and its translations;
// kvrasterpdl's parameter list holds every driver keyword of the PPD text with
// its value (the feed-direction lines joined); and the IPP names that print
// dialogs send mark the driver's own choices through cupsMarkOptions, the
// same call every filter and a client-side printer application make.
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "generated_ppds.h"
#include "param_list.h"
#include "parameter_keys.h"
#include "parameter_list_builder.h"
#include "ppd_adapter.h"

namespace {

using ppdtest::generated_ppds;

std::string name_of(const std::string& path) {
    return path.substr(path.rfind('/') + 1);
}

// The value of the first `*<keyword>: "..."` line, or "" when there is none.
std::string quoted_value(const std::string& text, const std::string& keyword) {
    const std::string start = "\n*" + keyword + ": \"";
    const size_t at = text.find(start);
    if (at == std::string::npos) return "";
    const size_t from = at + start.size();
    return text.substr(from, text.find('"', from) - from);
}

TEST(GeneratedPpds, EveryModelNamesItselfAndCarriesVersionAndTranslations) {
    const std::vector<std::string> ppds = generated_ppds();
    ASSERT_GE(ppds.size(), 3u) << "colour, mono and mono A3 models in " << KV_PPD_BUILD_DIR;
    std::set<std::string> device_ids, nick_names;
    for (const std::string& path : ppds) {
        SCOPED_TRACE(name_of(path));
        const std::string text = ppdtest::read_text(path);
        const std::string id = quoted_value(text, "1284DeviceID");
        EXPECT_EQ(id.rfind("MFG:", 0), 0u) << id;
        EXPECT_NE(id.find(";MDL:"), std::string::npos) << id;
        EXPECT_NE(id.find(";CMD:"), std::string::npos) << id;
        EXPECT_TRUE(device_ids.insert(id).second) << "two models share " << id;
        EXPECT_EQ(quoted_value(text, "FileVersion"), KV_VERSION);
        const std::string nick = quoted_value(text, "NickName");
        EXPECT_NE(nick.find(", kvdriver " KV_VERSION), std::string::npos) << nick;
        EXPECT_TRUE(nick_names.insert(nick).second) << "two models share " << nick;
        // At least two languages besides English, each with its texts.
        const std::string languages = quoted_value(text, "cupsLanguages");
        int others = 0;
        for (size_t at = 0; at < languages.size();) {
            const size_t end = std::min(languages.find(' ', at), languages.size());
            const std::string lang = languages.substr(at, end - at);
            if (lang != "en") {
                ++others;
                EXPECT_NE(text.find("\n*" + lang + ".Translation KVColorMode/"), std::string::npos)
                    << lang;
            }
            at = end + 1;
        }
        EXPECT_GE(others, 2) << languages;
    }
}

TEST(GeneratedPpds, KvrasterpdlGetsEveryDriverKeyword) {
    const std::set<std::string> module_keys(module_ppd_keys.begin(), module_ppd_keys.end());
    for (const std::string& path : generated_ppds()) {
        SCOPED_TRACE(name_of(path));
        ASSERT_EQ(setenv("PPD", path.c_str(), 1), 0);
        ParamNode* list = build_parameter_list("PageSize=A4", "alice", "report", 1);
        ASSERT_NE(list, nullptr);
        std::string feed;
        int feed_lines = 0;
        for (const ppdtest::DriverLine& line : ppdtest::driver_lines(path)) {
            SCOPED_TRACE(line.keyword);
            if (line.keyword == "KVFeedDirection") {
                feed += (feed_lines++ ? "," : "") + line.value;
                continue;
            }
            // A keyword kvrasterpdl does not read is a typo in the drv.
            ASSERT_EQ(module_keys.count(line.keyword), 1u) << "not a keyword kvrasterpdl reads";
            const ParamNode* node = param_find(list, line.keyword.c_str());
            ASSERT_NE(node, nullptr);
            EXPECT_STREQ(node->value, line.value.c_str());
        }
        EXPECT_GE(feed_lines, 2) << "one *KVFeedDirection line per turned or kept size";
        const ParamNode* node = param_find(list, "KVFeedDirection");
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(node->value, feed);
        param_list_free(list);
    }
}

// What cupsMarkOptions makes of the IPP names, model by model: the marked
// choice of each driver option.
TEST(GeneratedPpds, IppNamesMarkTheDriverChoices) {
    struct Row {
        const char* ppd;
        const char* options;
        std::vector<std::pair<const char*, const char*>> marked;  // option, choice
    };
    const std::vector<Row> rows = {
        // print-color-mode and print-quality choose one *APPrinterPreset.
        {"kvsample-color.ppd",
         "print-color-mode=monochrome",
         {{"KVColorMode", "mono"}, {"Resolution", "600x600dpi"}, {"KVTonerSaving", "False"}}},
        {"kvsample-color.ppd", "print-color-mode=color", {{"KVColorMode", "color"}}},
        {"kvsample-color.ppd",
         "print-color-mode=monochrome print-quality=5",
         {{"KVColorMode", "mono"}, {"Resolution", "1200x1200dpi"}}},
        {"kvsample-color.ppd",
         "print-quality=3",
         {{"KVColorMode", "color"}, {"KVTonerSaving", "True"}, {"Resolution", "600x600dpi"}}},
        // A driver option named in the job wins over the preset.
        {"kvsample-color.ppd",
         "print-quality=5 Resolution=600x600dpi KVColorMode=Auto",
         {{"KVColorMode", "Auto"}, {"Resolution", "600x600dpi"}}},
        {"kvsample-mono.ppd", "print-quality=5", {{"Resolution", "1200x1200dpi"}}},
        {"kvsample-mono.ppd",
         "print-color-mode=color print-quality=3",
         {{"KVColorMode", "mono"}, {"KVTonerSaving", "True"}}},
        {"kvsample-color.ppd", "printer-resolution=1200x1200dpi", {{"Resolution", "1200x1200dpi"}}},
        {"kvsample-color.ppd", "sides=two-sided-long-edge", {{"Duplex", "DuplexNoTumble"}}},
        {"kvsample-color.ppd", "sides=two-sided-short-edge", {{"Duplex", "DuplexTumble"}}},
        {"kvsample-mono.ppd", "sides=one-sided Duplex=DuplexTumble", {{"Duplex", "DuplexTumble"}}},
        // media: sizes by their PWG names, and the source and type names of
        // a media list.
        {"kvsample-color.ppd", "media=iso_a5_148x210mm", {{"PageSize", "A5"}}},
        {"kvsample-color.ppd", "media=na_letter_8.5x11in", {{"PageSize", "Letter"}}},
        {"kvsample-color.ppd", "media=jis_b5_182x257mm", {{"PageSize", "B5"}}},
        {"kvsample-mono-a3.ppd", "media=jis_b4_257x364mm", {{"PageSize", "B4"}}},
        {"kvsample-mono-a3.ppd", "media=iso_a3_297x420mm", {{"PageSize", "A3"}}},
        {"kvsample-color.ppd",
         "media=iso_a4_210x297mm,tray-1,stationery-recycled",
         {{"PageSize", "A4"}, {"InputSlot", "Tray1"}, {"MediaType", "Recycled"}}},
        {"kvsample-mono.ppd",
         "media=manual,transparency",
         {{"InputSlot", "Manual"}, {"MediaType", "Transparency"}}},
        {"kvsample-mono.ppd",
         "media=auto,stationery",
         {{"InputSlot", "Auto"}, {"MediaType", "PlainPaper"}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.ppd) + ": " + row.options);
        const std::string path = std::string(KV_PPD_BUILD_DIR) + "/" + row.ppd;
        const CupsOptions options(row.options);
        const PpdFile ppd = ppd_open_marked(path.c_str(), options.data(), options.count());
        ASSERT_TRUE(ppd);
        for (const auto& [option, choice] : row.marked) {
            const char* marked = ppd_marked_choice_name(ppd.get(), option);
            EXPECT_STREQ(marked, choice) << option;
        }
    }
}

}  // namespace
