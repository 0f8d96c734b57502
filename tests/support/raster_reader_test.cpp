// SPDX-License-Identifier: Apache-2.0
// The raster reader every test and the bench trust: pages come back as
// written, a stream that breaks off mid-page or is not raster reads as
// nothing, and a header libcups refuses ends the stream after the whole
// pages before it.
#include "raster_reader.h"

#include <cups/raster.h>
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "temp_file.h"

namespace {

// Two grey pages of 3 x 2 pixels, each byte telling its page and place apart.
std::string two_pages() {
    kvtest::TempFile file;
    const int fd = open(file.path().c_str(), O_WRONLY | O_TRUNC);
    cups_raster_t* ras = cupsRasterOpen(fd, CUPS_RASTER_WRITE);
    for (unsigned char page = 0; page < 2; ++page) {
        cups_page_header2_t h;
        std::memset(&h, 0, sizeof h);
        h.cupsWidth = 3;
        h.cupsHeight = 2;
        h.cupsBitsPerColor = h.cupsBitsPerPixel = 8;
        h.cupsBytesPerLine = 3;
        h.cupsColorSpace = CUPS_CSPACE_W;
        h.cupsNumColors = 1;
        cupsRasterWriteHeader2(ras, &h);
        for (unsigned char y = 0; y < 2; ++y) {
            unsigned char line[3] = {page, y, static_cast<unsigned char>(page * 16 + y)};
            cupsRasterWritePixels(ras, line, 3);
        }
    }
    cupsRasterClose(ras);
    close(fd);
    return file.read();
}

TEST(RasterReader, WholeBrokenAndForeignStreams) {
    const std::string whole = two_pages();
    ASSERT_GT(whole.size(), 2 * 1796u) << "two headers and their lines";
    const auto pages = kvtest::read_raster_bytes(whole);
    ASSERT_TRUE(pages);
    ASSERT_EQ(pages->size(), 2u);
    EXPECT_EQ((*pages)[1].header.cupsWidth, 3u);
    EXPECT_EQ((*pages)[1].lines[1], (std::vector<uint8_t>{1, 1, 17}));

    struct Row {
        const char* name;
        std::string bytes;
        int pages;  // -1: nothing
    } rows[] = {
        {"cut in the last page", whole.substr(0, whole.size() - 2), -1},
        {"not raster", "%PDF-1.4\n", -1},
        {"empty", "", -1},
        {"a refused header after the pages", whole + std::string(2000, '\xff'), 2},
    };
    for (const Row& r : rows) {
        const auto read = kvtest::read_raster_bytes(r.bytes);
        EXPECT_EQ(read ? static_cast<int>(read->size()) : -1, r.pages) << r.name;
    }
}

}  // namespace
