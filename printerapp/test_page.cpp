// SPDX-License-Identifier: Apache-2.0
#include "test_page.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "owned_fd.h"
#include "png_image.h"
#include "read_write_all.h"

namespace {

// The smaller of each dimension: A4 is 8.27 inches wide and Letter is 11 inches high.
constexpr int kWidth = 827, kHeight = 1100;  // 100 dpi, fits A4 and Letter

Rgba page_pixel(int x, int y) {
    constexpr Rgba kBars[] = {{0, 174, 239, 255}, {236, 0, 140, 255}, {255, 221, 0, 255},
                              {0, 0, 0, 255},     {237, 28, 36, 255}, {0, 166, 81, 255},
                              {46, 49, 146, 255}};
    // The frame is tested first and white is the fallback, so each pixel takes the first shape
    // that claims it.
    if (x < 6 || y < 6 || x >= kWidth - 6 || y >= kHeight - 6) return {0, 0, 0, 255};
    const int left = 80, right = kWidth - 80;
    if (x >= left && x < right && y >= 150 && y < 150 + 7 * 90) {
        // Each 90-line step is 70 lines of colour and 20 of white: y = 219 is the last line of bar
        // 0, y = 220 falls in the gap, and y = 240 starts bar 1. The range above keeps the index
        // within 0 to 6.
        const int bar = (y - 150) / 90;
        if ((y - 150) % 90 < 70) return kBars[bar];
    }
    if (x >= left && x < right && y >= 850 && y < 950) {
        // Dividing by the width less one makes the ramp end in full black: x = 80 gives 255 and x
        // = 746 gives 255 - 666 * 255 / 666 = 0.
        const auto g = static_cast<uint8_t>(255 - (x - left) * 255 / (right - left - 1));
        return {g, g, g, 255};
    }
    return {255, 255, 255, 255};
}

}  // namespace

std::vector<uint8_t> test_page_png() {
    return encode_png(kWidth, kHeight, page_pixel);
}

const char* write_test_page(pappl_printer_t* printer, char* buffer, size_t bufsize) {
    const std::vector<uint8_t> png = test_page_png();
    char dir[1024];
    papplCopyString(dir, papplGetTempDir(), sizeof dir);
    std::string name = std::string(dir) + "/kvprinterapp-test-page-XXXXXX.png";
    // The 4 is the length of ".png"; mkstemps overwrites the X's before it in `name` itself.
    Fd fd(mkstemps(name.data(), 4));
    if (png.empty() || fd.get() < 0 || name.size() >= bufsize ||
        !write_all(fd.get(), png.data(), png.size())) {
        papplLogPrinter(printer, PAPPL_LOGLEVEL_ERROR, "Cannot write the test page: %s",
                        std::strerror(errno));
        if (fd.get() >= 0) unlink(name.c_str());
        return nullptr;
    }
    papplCopyString(buffer, name.c_str(), bufsize);
    return buffer;
}
