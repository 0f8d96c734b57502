// SPDX-License-Identifier: Apache-2.0
// The band header, payload of kvrasterpdl's band command: text of key=value
// pairs separated by ';', ending at its first NUL or at the end of the
// payload. Its keys are the field names of BandInfo. Pure functions, no I/O.
//
// band_header_text writes the eleven keys in one fixed order (the order
// parse_band_header looks them up), every value in decimal, no ';' at the end.
//
// parse_band_header reads the eleven keys of BandInfo. Each key is searched
// anywhere in the whole text; its value is the first run of characters other
// than ';' after the first '=' that follows the key. An absent key leaves its
// field 0; a key without '=' or without such a run fails the header. Values
// convert like strtoul/strtol in base 10 (no digits: 0) and are narrowed to
// the field (resolution to 16 bits).
//
// band_raster_bytes says whether the geometry can be trusted to size a raster
// and how many bytes the raster is.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "band_info.h"

/// The header of a `width` x `height` RGB page (lines of 3 x width bytes,
/// the destination the page itself, no margins) cut into bands of
/// `band_height` lines (at least 1), for its first band; callers set the
/// position and line count of each band.
BandInfo page_band_header(uint32_t width, uint32_t height, int resolution, uint32_t band_height);

/// The header text of `info`, as every caller of kvrasterpdl sends it.
std::string band_header_text(const BandInfo& info);

/// The band's geometry, or nullopt when a key has no value.
std::optional<BandInfo> parse_band_header(std::string_view payload);

/// bandheight x cupsBytesPerLine, or nullopt when bandheight is not positive,
/// cupsBytesPerLine is below 3 x cupsWidth, the product does not fit a positive
/// int, or nowBandPos lies outside 0 .. totalBandNum - 1.
std::optional<int> band_raster_bytes(const BandInfo& info);
