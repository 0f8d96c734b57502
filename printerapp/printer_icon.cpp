// SPDX-License-Identifier: Apache-2.0
#include "printer_icon.h"

#include <zlib.h>

#include <array>
#include <mutex>

namespace {

void put32(std::vector<uint8_t>& out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(v >> shift));
}

void chunk(std::vector<uint8_t>& out, const char type[4], const std::vector<uint8_t>& data) {
    put32(out, static_cast<uint32_t>(data.size()));
    const size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    put32(out, static_cast<uint32_t>(crc32(0, out.data() + start, static_cast<uInt>(out.size() - start))));
}

struct Rgba {
    uint8_t r, g, b, a;
};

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
            return t < 1.0 / 3 ? Rgba{0, 174, 239, 255}
                   : t < 2.0 / 3 ? Rgba{236, 0, 140, 255}
                                 : Rgba{255, 221, 0, 255};
        }
        return {128, 132, 140, 255};
    }
    return {0, 0, 0, 0};
}

}  // namespace

std::vector<uint8_t> printer_icon_png(int size, bool color) {
    std::vector<uint8_t> raw;
    raw.reserve(static_cast<size_t>(size) * (static_cast<size_t>(size) * 4 + 1));
    for (int y = 0; y < size; ++y) {
        raw.push_back(0);  // filter: none
        for (int x = 0; x < size; ++x) {
            const Rgba p = pixel(x, y, size, color);
            raw.insert(raw.end(), {p.r, p.g, p.b, p.a});
        }
    }
    uLongf packed_size = compressBound(static_cast<uLong>(raw.size()));
    std::vector<uint8_t> packed(packed_size);
    if (compress2(packed.data(), &packed_size, raw.data(), static_cast<uLong>(raw.size()), 9) !=
        Z_OK)
        return {};
    packed.resize(packed_size);
    std::vector<uint8_t> png{0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    std::vector<uint8_t> header;
    put32(header, static_cast<uint32_t>(size));
    put32(header, static_cast<uint32_t>(size));
    header.insert(header.end(), {8, 6, 0, 0, 0});  // 8-bit RGBA, no interlace
    chunk(png, "IHDR", header);
    chunk(png, "IDAT", packed);
    chunk(png, "IEND", {});
    return png;
}

void fill_printer_icons(pappl_pr_driver_data_t* d, bool color) {
    static constexpr int kSizes[3] = {48, 128, 512};
    static std::array<std::vector<uint8_t>, 6> icons;
    static std::once_flag drawn;
    std::call_once(drawn, [] {
        for (int i = 0; i < 6; ++i) icons[static_cast<size_t>(i)] = printer_icon_png(kSizes[i % 3], i >= 3);
    });
    for (int i = 0; i < 3; ++i) {
        const std::vector<uint8_t>& png = icons[static_cast<size_t>(i + (color ? 3 : 0))];
        d->icons[i].filename[0] = '\0';
        d->icons[i].data = png.data();
        d->icons[i].datalen = png.size();
    }
}
