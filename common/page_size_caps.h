// SPDX-License-Identifier: Apache-2.0
// The page-size caps of the whole tree, one constant for each meaning. Every
// reader of a page header checks against the cap of its own meaning before it
// sizes a buffer, so a hostile header cannot make it allocate or loop beyond
// it.
#pragma once

#include <cstdint>

/// Largest raster page, in pixels per line and in lines, on the printer-data
/// path: the pages the rendering module renders, the output encoder writes
/// and kvpreview shows.
inline constexpr uint32_t kMaxRasterPageWidth = 1u << 20;
inline constexpr uint32_t kMaxRasterPageHeight = 1u << 24;

/// Largest page kvprinterapp takes from its filter chain, in pixels (60
/// inches at 2400 dpi fits both).
inline constexpr uint32_t kMaxChainPageWidth = 1u << 18;
inline constexpr uint32_t kMaxChainPageHeight = 1u << 20;

/// Largest 8-bit RGB page handed to kvrasterpdl, in bytes: every band of it
/// must fit an int.
inline constexpr uint64_t kMaxPageBytes = 0x7fffffff;
