// SPDX-License-Identifier: Apache-2.0
// The option text a job gives the chain holds the IPP names cupsMarkOptions
// maps, only with values the model lists, and nothing a client can use to
// slip in an option of its own.
#include <cups/cups.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "job_request.h"
#include "model_reader.h"

namespace {

const ModelInfo& presets_model() {
    static const ModelInfo model = [] {
        std::string error;
        return *read_model(KV_FIXTURES "/printerapp_presets.ppd", &error);
    }();
    return model;
}

JobRequest request(void (*edit)(JobRequest&)) {
    JobRequest r;
    edit(r);
    return r;
}

TEST(ChainOptions, PassesOnlyWhatTheModelLists) {
    const struct {
        const char* name;
        JobRequest request;
        const char* options;
        int copies;
    } cases[] = {
        {"nothing asked", JobRequest{}, "", 1},
        {"everything the model has", request([](JobRequest& r) {
             r.media = "iso_a5_148x210mm";
             r.source = "tray-1";
             r.type = "thick";
             r.output_bin = "face-up";
             r.sides = kSidesTwoSidedShortEdge;
             r.color_mode = kColorModeMonochrome;
             r.quality = 5;
             r.resolution_x = r.resolution_y = 1200;
             r.orientation = 4;
             r.copies = 3;
             r.first_page = 2;
             r.last_page = 3;
         }),
         "media=iso_a5_148x210mm,tray-1,thick sides=two-sided-short-edge "
         "print-color-mode=monochrome print-quality=5 printer-resolution=1200dpi "
         "output-bin=face-up orientation-requested=4 page-ranges=2-3",
         3},
        {"values the model does not have", request([](JobRequest& r) {
             r.media = "na_arch-e_36x48in";
             r.source = "tray-9";
             r.type = "stationery";
             r.output_bin = "top";
             r.resolution_x = r.resolution_y = 300;
             r.orientation = 7;
             r.quality = 6;
             r.copies = 100000;
             r.first_page = 3;
             r.last_page = 2;
         }),
         "media=stationery", kMaxCopies},
        {"values that would carry options of their own", request([](JobRequest& r) {
             r.media = "iso_a4_210x297mm sides=two-sided-long-edge";
             r.source = "auto,tray-1";
             r.output_bin = "face-up KVColorMode=color";
             r.copies = -5;
         }),
         "", 1},
        {"two-sided on resolution 600x1200 and colour", request([](JobRequest& r) {
             r.sides = kSidesTwoSidedLongEdge;
             r.color_mode = kColorModeColor;
             r.resolution_x = 600;
             r.resolution_y = 1200;
         }),
         "sides=two-sided-long-edge print-color-mode=color", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ChainOptions out = chain_options(c.request, presets_model());
        EXPECT_EQ(out.options, c.options);
        EXPECT_EQ(out.copies, c.copies);
        // libcups reads the text back as the same options (it sorts them by
        // name), one per name.
        cups_option_t* options = nullptr;
        const int n = cupsParseOptions(out.options.c_str(), 0, &options);
        std::vector<std::string> parsed, written;
        for (int i = 0; i < n; ++i)
            parsed.push_back(std::string(options[i].name) + "=" + options[i].value);
        cupsFreeOptions(n, options);
        std::istringstream words(c.options);
        for (std::string w; words >> w;) written.push_back(w);
        std::sort(written.begin(), written.end());
        EXPECT_EQ(parsed, written);
    }
}

TEST(ChainOptions, FindsTheModelsSizeOfARasterPage) {
    const ModelInfo& m = presets_model();
    EXPECT_EQ(media_of_size(m, 595, 842), "iso_a4_210x297mm");
    EXPECT_EQ(media_of_size(m, 842, 595), "iso_a4_210x297mm");  // landscape
    EXPECT_EQ(media_of_size(m, 612, 792), "na_letter_8.5x11in");
    EXPECT_EQ(media_of_size(m, 421, 596), "iso_a5_148x210mm");  // within a millimetre
    EXPECT_EQ(media_of_size(m, 425, 595), "");
    EXPECT_EQ(media_of_size(m, 0, 0), "");
}

TEST(ArgumentText, KeepsTextWholeButControlCharactersAndOverlength) {
    EXPECT_EQ(argument_text("Q3 report; final"), "Q3 report; final");
    EXPECT_EQ(argument_text(std::string("a\nb\tc\x7f", 6)), "a b c ");
    EXPECT_EQ(argument_text("abcdef", 4), "abcd");
    // "é" is two bytes: a cut inside it drops the whole character.
    EXPECT_EQ(argument_text("ab\xc3\xa9", 3), "ab");
    EXPECT_EQ(argument_text("ab\xc3\xa9", 4), "ab\xc3\xa9");
    EXPECT_EQ(argument_text(""), "");
}

}  // namespace
