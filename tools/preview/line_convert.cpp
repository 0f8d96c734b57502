// SPDX-License-Identifier: Apache-2.0
// Unpacking raster lines and showing their values as RGB.
#include "line_convert.h"

#include <array>
#include <cstddef>

namespace kvpreview {

namespace {

// The values packed in each byte value at `bits` per value (most significant
// first), scaled to 0..255: one table row per byte, so unpacking costs one
// lookup per source byte instead of shifts per value.
using ExpandTable = std::array<std::array<uint8_t, 8>, 256>;

ExpandTable make_expand_table(unsigned bits) {
    ExpandTable t{};
    const unsigned mask = (1u << bits) - 1;
    for (unsigned b = 0; b < 256; ++b)
        for (unsigned k = 0; k < 8 / bits; ++k)
            t[b][k] = static_cast<uint8_t>(((b >> (8 - bits * (k + 1))) & mask) * (255 / mask));
    return t;
}

const ExpandTable& expand_table(unsigned bits) {
    static const ExpandTable one = make_expand_table(1);
    static const ExpandTable two = make_expand_table(2);
    static const ExpandTable four = make_expand_table(4);
    return bits == 1 ? one : bits == 2 ? two : four;
}

// Writes `count` packed values of `8 / kPerByte` bits from `src` to every
// `kStride`-th byte of `dst`, scaled to 0..255.
template <unsigned kPerByte, size_t kStride>
void unpack_packed(const uint8_t* src, size_t count, uint8_t* dst) {
    const ExpandTable& t = expand_table(8 / kPerByte);
    const size_t whole = count / kPerByte;
    for (size_t b = 0; b < whole; ++b, dst += kPerByte * kStride) {
        const uint8_t* e = t[src[b]].data();
        for (unsigned k = 0; k < kPerByte; ++k) dst[k * kStride] = e[k];
    }
    const size_t rest = count % kPerByte;
    if (rest == 0) return;  // no partial byte to read
    const uint8_t* e = t[src[whole]].data();
    for (size_t k = 0; k < rest; ++k) dst[k * kStride] = e[k];
}

template <size_t kStride>
void unpack_strided(const uint8_t* src, size_t count, unsigned bits, uint8_t* dst) {
    if (bits == 8) {
        for (size_t i = 0; i < count; ++i) dst[i * kStride] = src[i];
    } else if (bits == 4) {
        unpack_packed<2, kStride>(src, count, dst);
    } else if (bits == 2) {
        unpack_packed<4, kStride>(src, count, dst);
    } else {
        unpack_packed<8, kStride>(src, count, dst);
    }
}

// Writes `count` values of `bits` (1, 2, 4 or 8) from `src` to every `stride`-th
// byte of `dst` (stride 1, 3 or 4), scaled to 0..255.
void unpack_samples(const uint8_t* src, size_t count, unsigned bits, uint8_t* dst, size_t stride) {
    switch (stride) {
        case 1:
            return unpack_strided<1>(src, count, bits, dst);
        case 3:
            return unpack_strided<3>(src, count, bits, dst);
        default:
            return unpack_strided<4>(src, count, bits, dst);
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
