// SPDX-License-Identifier: Apache-2.0
// Every layout the stand-in encoder writes, made for real: kvcaller sends a
// colour test page to kvrasterpdl under a printer whose colour space, depth
// and mode choose the layout, and kvpreview reads the printer data back. Its
// report names the layout and what the job asked of the printer; the preview
// shows the pattern's red corner in colour and as a grey in black and white.
#include <png.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "temp_dir.h"
#include "temp_file.h"

namespace {

namespace fs = std::filesystem;

// The fixture printer with its colour space and depth lines replaced; no
// depth line when `depth` is null.
std::string printer_with(const char* space, const char* depth) {
    std::istringstream in(kvtest::read_file(std::string(KV_FIXTURES) + "/encoder_layouts.ppd"));
    std::string out, line;
    while (std::getline(in, line)) {
        if (line.starts_with("*KVPrtColorSpace:")) line = std::string("*KVPrtColorSpace: \"") + space + "\"";
        if (line.starts_with("*KVOutputDepth:")) {
            if (!depth) continue;
            line = std::string("*KVOutputDepth: \"") + depth + "\"";
        }
        out += line + "\n";
    }
    return out;
}

// The RGB pixel at the top left of a PNG, or nothing.
std::vector<unsigned> first_pixel(const std::string& path) {
    png_image img;
    std::memset(&img, 0, sizeof img);
    img.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&img, path.c_str())) return {};
    img.format = PNG_FORMAT_RGB;
    std::vector<unsigned char> rgb(PNG_IMAGE_SIZE(img));
    if (!png_image_finish_read(&img, nullptr, rgb.data(), 0, nullptr)) return {};
    return {rgb[0], rgb[1], rgb[2]};
}

int shell(const std::string& command) {
    const int ws = std::system(command.c_str());
    return WIFEXITED(ws) ? WEXITSTATUS(ws) : -1;
}

#if defined(KV_CALLER) && defined(KV_RASTERPDL)
TEST(EncoderLayouts, EachLayoutIsPrintedAndPreviewed) {
    struct Row {
        const char* space;
        const char* depth;
        const char* mode;
        const char* layout;  // as kvpreview reports it
        bool colour;
    } rows[] = {
        {"Gray", nullptr, "mono", "W 8-bit chunked format=1", false},
        {"RGB", nullptr, "color", "RGB 8-bit chunked format=2", true},
        {"CMYK", nullptr, "mono", "K 2-bit chunked format=135", false},
        {"CMYK", "1", "color", "CMYK 1-bit banded format=131", true},
        {"CMYK", "2", "color", "CMYK 2-bit banded format=132", true},
        {"CMYK", "4", "color", "CMYK 4-bit banded format=134", true},
        {"CMYK", "8", "color", "CMYK 8-bit banded format=134", true},
        {"CMYK", "1", "mono", "K 1-bit chunked format=134", false},
        {"CMYK", "4", "mono", "K 4-bit chunked format=134", false},
        // Eight bits in one plane are the matched grey itself.
        {"CMYK", "8", "mono", "W 8-bit chunked format=1", false},
    };
    // Its own folder: other builds of the tree may run this test at the same time.
    const kvtest::TempDir tmp;
    ASSERT_FALSE(tmp.path().empty());
    const fs::path dir = tmp.path();
    for (const Row& r : rows) {
        const std::string name =
            std::string(r.space) + "-" + (r.depth ? r.depth : "none") + "-" + r.mode;
        SCOPED_TRACE(name);
        const std::string ppd = (dir / (name + ".ppd")).string(),
                          ras = (dir / (name + ".ras")).string(),
                          png = (dir / name).string(), report = png + ".txt";
        std::ofstream(ppd) << printer_with(r.space, r.depth);
        ASSERT_EQ(shell("PPD='" + ppd + "' '" KV_CALLER "' -p '" KV_RASTERPDL "' -c 2 -o '" +
                        "KVColorMode=" + r.mode +
                        " Duplex=DuplexTumble MediaType=Thick InputSlot=Tray2' -T 64x40 -b 16 > '" +
                        ras + "'"),
                  0);
        ASSERT_EQ(shell("'" KV_PREVIEW "' -o '" + png + "' '" + ras + "' > '" + report + "'"), 0);
        const std::string line = kvtest::read_file(report);
        EXPECT_EQ(line.rfind(std::string("page 1 64x40 ") + r.layout + " rotation=0 copies=2 "
                             "duplex=1 tumble=1 media-position=2 size=Letter media-type=Thick ",
                             0),
                  0u)
            << line;
        EXPECT_EQ(line.find("page 2"), std::string::npos) << line;
        EXPECT_NE(line.find(r.colour ? " M=" : " K="), std::string::npos) << line;
        const std::vector<unsigned> corner = first_pixel(png + "/page-001.png");
        ASSERT_EQ(corner.size(), 3u);
        if (r.colour) {
            EXPECT_GT(corner[0], corner[1] + 100) << "red";
            EXPECT_GT(corner[0], corner[2] + 100) << "red";
        } else {
            EXPECT_EQ(corner[0], corner[1]);
            EXPECT_EQ(corner[1], corner[2]);
        }
    }
}
#endif

}  // namespace
