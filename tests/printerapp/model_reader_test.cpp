// SPDX-License-Identifier: Apache-2.0
// The models read from PPDs: the sample printers and a fixture with presets
// and an output bin give the IPP values their PPDs describe, through
// libcups's own mapping; a folder of models leaves out what it cannot use.
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "model_catalog.h"
#include "model_reader.h"
#include "temp_dir.h"

namespace {

namespace fs = std::filesystem;

std::vector<std::string> pwg_names(const std::vector<NamedChoice>& choices) {
    std::vector<std::string> out;
    for (const NamedChoice& c : choices) out.push_back(c.pwg);
    return out;
}

struct ModelCase {
    const char* ppd;
    const char* driver;
    bool color;
    unsigned color_modes, color_default;
    std::vector<std::string> bins;
};

TEST(ModelReader, ReadsWhatThePpdDescribes) {
    const ModelCase cases[] = {
        // The drv's presets map print-color-mode, so the colour model also
        // offers monochrome.
        {KV_PPD_DIR "/kvsample-color.ppd",
         "kvsample-color",
         true,
         kColorModeColor | kColorModeMonochrome,
         kColorModeColor,
         {}},
        {KV_PPD_DIR "/kvsample-mono.ppd",
         "kvsample-mono",
         false,
         kColorModeMonochrome,
         kColorModeMonochrome,
         {}},
        // A hand-written model with output bins and no 1284DeviceID.
        {KV_FIXTURES "/printerapp_presets.ppd",
         "printerapp_presets",
         true,
         kColorModeColor | kColorModeMonochrome,
         kColorModeColor,
         {"face-down", "face-up"}},
    };
    for (const ModelCase& c : cases) {
        SCOPED_TRACE(c.ppd);
        std::string error;
        const std::optional<ModelInfo> m = read_model(c.ppd, &error);
        ASSERT_TRUE(m) << error;
        EXPECT_EQ(m->driver_name, c.driver);
        EXPECT_EQ(m->color_device, c.color);
        EXPECT_EQ(m->color_modes, c.color_modes);
        EXPECT_EQ(m->color_mode_default, c.color_default);
        EXPECT_EQ(pwg_names(m->bins), c.bins);
        EXPECT_NE(m->device_id.find("MFG:KVSample;MDL:"), std::string::npos) << m->device_id;
        EXPECT_EQ(m->pages_per_minute, 30);

        ASSERT_EQ(m->media.size(), 7u);
        EXPECT_EQ(m->media[m->default_media].pwg, "iso_a4_210x297mm");
        EXPECT_EQ(m->media[2].pwg, "iso_a5_148x210mm");
        EXPECT_EQ(m->media[2].ppd, "A5");
        EXPECT_NEAR(m->media[2].width, 14817, 1);  // 420 points
        EXPECT_EQ(m->media[2].left, 423);          // 12 points
        EXPECT_EQ(pwg_names(m->sources), (std::vector<std::string>{"auto", "tray-1", "manual"}));
        EXPECT_EQ(m->sources[static_cast<size_t>(m->default_source)].ppd, "Auto");
        EXPECT_EQ(pwg_names(m->types),
                  (std::vector<std::string>{"stationery", "thick", "stationery-recycled",
                                            "transparency"}));
        ASSERT_EQ(m->resolutions.size(), 2u);
        EXPECT_EQ(m->resolutions[0].x, 600);
        EXPECT_EQ(m->resolutions[1].x, 1200);
        EXPECT_EQ(m->default_resolution, 0);
        EXPECT_EQ(m->sides, kSidesOneSided | kSidesTwoSidedLongEdge | kSidesTwoSidedShortEdge);
        EXPECT_EQ(m->sides_default, kSidesOneSided);
    }
}

TEST(ModelCatalog, LeavesOutWhatItCannotUse) {
    const kvtest::TempDir tmp;
    ASSERT_FALSE(tmp.path().empty());
    const fs::path dir = tmp.path();
    fs::copy_file(KV_PPD_DIR "/kvsample-mono.ppd", dir / "kvsample-mono.ppd");
    fs::copy_file(KV_PPD_DIR "/kvsample-color.ppd", dir / "bad name.ppd");
    std::ofstream(dir / "broken.ppd") << "*PPD-Adobe: \"4.3\"\n*OpenUI *PageSize: PickOne\n";
    std::ofstream(dir / "notes.txt") << "not a model\n";
    std::vector<std::string> problems;
    const std::vector<ModelInfo> models = load_models(dir.string(), &problems);
    ASSERT_EQ(models.size(), 1u);
    EXPECT_EQ(models[0].driver_name, "kvsample-mono");
    EXPECT_EQ(find_model(models, "kvsample-mono"), &models[0]);
    EXPECT_EQ(find_model(models, "kvsample-color"), nullptr);
    ASSERT_EQ(problems.size(), 2u);
    EXPECT_EQ(problems[0].rfind("bad name.ppd: ", 0), 0u) << problems[0];
    EXPECT_EQ(problems[1].rfind("broken.ppd: ", 0), 0u) << problems[1];

    problems.clear();
    EXPECT_TRUE(load_models("/nonexistent/models", &problems).empty());
    EXPECT_EQ(problems.size(), 1u);
}

}  // namespace
