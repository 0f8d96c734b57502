// SPDX-License-Identifier: Apache-2.0
// Widening a grey band to the RGB bands kvrasterpdl takes: each grey byte
// becomes three equal bytes, which every luminance formula maps back to the
// same grey. A monochrome job is rendered grey (a third of the bytes to render
// and move) and widened only here, band by band, just before it is sent; grey
// raster that a client sends the printer application is widened the same way.
#pragma once

#include <cstddef>

/// Writes 3 x `pixels` bytes to `rgb` from `pixels` bytes of `grey`; the two
/// must not overlap. Uses SSSE3 byte shuffles where the processor has them.
void widen_grey(const unsigned char* grey, unsigned char* rgb, size_t pixels);

/// The same, one pixel at a time: the reference the tests hold it to.
void widen_grey_plain(const unsigned char* grey, unsigned char* rgb, size_t pixels);
