// SPDX-License-Identifier: Apache-2.0
// The size of a JPEG or PNG image read from its first bytes, before any
// decoder sees it, and whether the printer application takes an image of
// that size: an image whose pixels would not fit in a sane amount of memory
// (a "bomb" of a few kilobytes that decodes to gigabytes) or that is wider or
// taller than IPP says the printers take is refused at once, with a message,
// instead of being decoded.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

struct ImageSize {
    uint32_t width = 0;
    uint32_t height = 0;
};

/// Longest side, in pixels, of an image the printers take.
inline constexpr uint32_t kMaxImageSide = 16384;
/// Most pixels of an image the printers take: a 48-megapixel photo fits, as
/// does A4 at 600 dpi.
inline constexpr uint64_t kMaxImagePixels = 64'000'000;
/// Bytes of the file read to find the size (a JPEG's EXIF and ICC segments
/// come before it).
inline constexpr size_t kImageHeadBytes = size_t{1} << 20;

/// The size in a PNG's IHDR chunk; nothing when `head` is not a PNG's start.
std::optional<ImageSize> png_size(std::span<const unsigned char> head);

/// The size in a JPEG's first frame header (SOF0 to SOF15); nothing when
/// `head` is not a JPEG's start or holds no frame header with a height.
std::optional<ImageSize> jpeg_size(std::span<const unsigned char> head);

/// "" when an image of `size` is printed, else the reason it is not, for the
/// job's message.
std::string image_size_problem(const ImageSize& size);
