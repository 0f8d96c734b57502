// Unpacking raster lines and showing their values as RGB.
#include "line_convert.h"

#include <cstddef>

namespace kvpreview {

namespace {

// Writes `count` packed values of `bits` from `src` (most significant first)
// to every `stride`-th byte of `dst`, scaled to 0..255.
void unpack_samples(const uint8_t* src, size_t count, unsigned bits, uint8_t* dst, size_t stride) {
    if (bits == 8) {
        for (size_t i = 0; i < count; ++i) dst[i * stride] = src[i];
        return;
    }
    const unsigned mask = (1u << bits) - 1;
    const unsigned scale = 255 / mask;
    const unsigned per_byte = 8 / bits;
    for (size_t i = 0; i < count; ++i) {
        const unsigned shift = 8 - bits * (1 + static_cast<unsigned>(i % per_byte));
        dst[i * stride] = static_cast<uint8_t>(((src[i / per_byte] >> shift) & mask) * scale);
    }
}

uint8_t ink_over(unsigned light, unsigned ink) {
    // light * (255 - ink) / 255, rounded.
    return static_cast<uint8_t>((light * (255 - ink) + 127) / 255);
}

}  // namespace

bool unpack_line(const PageFormat& f, std::span<const uint8_t> line, std::span<uint8_t> values) {
    const size_t samples = size_t{f.width} * f.colors;
    if (line.size() < f.line_bytes || values.size() < samples) return false;
    if (!f.banded) {
        unpack_samples(line.data(), samples, f.bits, values.data(), 1);
        return true;
    }
    for (unsigned c = 0; c < f.colors; ++c)
        unpack_samples(line.data() + size_t{c} * f.plane_bytes, f.width, f.bits, values.data() + c,
                       f.colors);
    return true;
}

bool values_to_rgb(ColorModel model, uint32_t width, std::span<const uint8_t> values,
                   std::span<uint8_t> rgb) {
    const size_t colors = colors_of(model);
    if (values.size() < size_t{width} * colors || rgb.size() < size_t{width} * 3) return false;
    const uint8_t* v = values.data();
    uint8_t* out = rgb.data();
    for (size_t x = 0; x < width; ++x, v += colors, out += 3) {
        switch (model) {
            case ColorModel::kLight:
                out[0] = out[1] = out[2] = v[0];
                break;
            case ColorModel::kBlack:
                out[0] = out[1] = out[2] = static_cast<uint8_t>(255 - v[0]);
                break;
            case ColorModel::kRgb:
                out[0] = v[0], out[1] = v[1], out[2] = v[2];
                break;
            case ColorModel::kCmy:
                for (int i = 0; i < 3; ++i) out[i] = static_cast<uint8_t>(255 - v[i]);
                break;
            case ColorModel::kCmyk:
                for (int i = 0; i < 3; ++i) out[i] = ink_over(255 - v[i], v[3]);
                break;
        }
    }
    return true;
}

}  // namespace kvpreview
