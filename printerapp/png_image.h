// SPDX-License-Identifier: Apache-2.0
// A PNG encoder for the images kvprinterapp draws itself (printer icons, the
// test page): 8-bit RGBA, compressed with zlib, no interlace.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

struct Rgba {
    uint8_t r, g, b, a;
};

/// The PNG data of a `width` x `height` image whose pixel (x, y) is
/// `pixel(x, y)`; empty when it cannot be compressed.
std::vector<uint8_t> encode_png(int width, int height,
                                const std::function<Rgba(int x, int y)>& pixel);
