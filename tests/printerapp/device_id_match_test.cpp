// SPDX-License-Identifier: Apache-2.0
// The model "autoadd", "devices" and the add page's "auto" take for a
// printer's IEEE 1284 device ID, against the models of this build's PPDs:
// the same model, the same maker's unknown model with a command set in
// common, and the cases where nothing may be taken.
#include <string>

#include <gtest/gtest.h>

#include "device_id_match.h"
#include "model_catalog.h"

namespace {

TEST(DeviceIdMatch, PicksTheModelThatFits) {
    std::vector<std::string> problems;
    const std::vector<ModelInfo> models = load_models(KV_PPD_DIR, &problems);
    ASSERT_FALSE(models.empty());
    const struct {
        const char* name;
        const char* device_id;
        const char* driver;  // "" for none
    } cases[] = {
        {"exact model", "MFG:KVSample;MDL:Mono 600;CMD:KVRASTER;", "kvsample-mono"},
        {"exact, long keys, other case and blanks",
         "MANUFACTURER:kvsample;MODEL: COLOR  600 ;COMMAND SET:KVRASTER;", "kvsample-color"},
        {"exact model without a command set", "MFG:KVSample;MDL:Mono A3 600;",
         "kvsample-mono-a3"},
        {"same maker, other model, common command set",
         "MFG:KVSample;MDL:Color 700;CMD:PJL,KVRASTER;", "kvsample-color"},
        {"same maker, other model, longest common name",
         "MFG:KVSample;MDL:Mono A3 1200;CMD:KVRASTER;", "kvsample-mono-a3"},
        {"same maker, other model, no common command set",
         "MFG:KVSample;MDL:Color 700;CMD:PCL,POSTSCRIPT;", ""},
        {"same maker, other model, no command set", "MFG:KVSample;MDL:Color 700;", ""},
        {"command set only", "CMD:KVRASTER;", ""},
        {"other maker with our command set", "MFG:Other;MDL:Color 600;CMD:KVRASTER;", ""},
        {"nothing that fits", "MFG:Other;MDL:Laser 9;CMD:PCL;", ""},
        {"empty", "", ""},
        {"no pairs at all", ";;:;MFG;", ""},
    };
    for (const auto& c : cases) {
        const ModelInfo* m = match_model(models, c.device_id);
        EXPECT_EQ(m != nullptr ? m->driver_name : "", c.driver) << c.name;
    }
}

TEST(DeviceIdMatch, ParsesTheFieldsThatMatter) {
    const DeviceIdFields f =
        parse_device_id("CLS:PRINTER; MFG : Big  Maker ;MDL:X 1;CMD:PCL, PJL ,,URF;DES:x");
    EXPECT_EQ(f.maker, "big maker");
    EXPECT_EQ(f.model, "x 1");
    EXPECT_EQ(f.commands, (std::vector<std::string>{"pcl", "pjl", "urf"}));
}

}  // namespace
