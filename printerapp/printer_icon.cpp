// SPDX-License-Identifier: Apache-2.0
#include "printer_icon.h"

#include <array>
#include <mutex>

#include "png_image.h"

namespace {

// The colour of pixel (x, y) of an icon of `n` pixels: a grey body, a white
// sheet coming out of it, the stripe on the body; transparent around.
Rgba pixel(int x, int y, int n, bool color) {
    const double u = (x + 0.5) / n, v = (y + 0.5) / n;
    if (u > 0.25 && u < 0.75 && v > 0.08 && v < 0.45) {
        const bool edge = u < 0.27 || u > 0.73 || v < 0.10;
        return edge ? Rgba{90, 90, 90, 255} : Rgba{255, 255, 255, 255};
    }
    if (u > 0.08 && u < 0.92 && v > 0.38 && v < 0.85) {
        if (v > 0.60 && v < 0.68 && u > 0.18 && u < 0.82) {
            if (!color) return {20, 20, 20, 255};
            const double t = (u - 0.18) / 0.64;
            return t < 1.0 / 3   ? Rgba{0, 174, 239, 255}
                   : t < 2.0 / 3 ? Rgba{236, 0, 140, 255}
                                 : Rgba{255, 221, 0, 255};
        }
        return {128, 132, 140, 255};
    }
    return {0, 0, 0, 0};
}

}  // namespace

std::vector<uint8_t> printer_icon_png(int size, bool color) {
    return encode_png(size, size, [&](int x, int y) { return pixel(x, y, size, color); });
}

void fill_printer_icons(pappl_pr_driver_data_t* d, bool color) {
    static constexpr int kSizes[3] = {48, 128, 512};
    static std::array<std::vector<uint8_t>, 6> icons;
    static std::once_flag drawn;
    std::call_once(drawn, [] {
        for (size_t i = 0; i < icons.size(); ++i)
            icons[i] = printer_icon_png(kSizes[i % 3], i >= 3);
    });
    for (size_t i = 0; i < 3; ++i) {
        const std::vector<uint8_t>& png = icons[i + (color ? 3 : 0)];
        d->icons[i].filename[0] = '\0';
        d->icons[i].data = png.data();
        d->icons[i].datalen = png.size();
    }
}
