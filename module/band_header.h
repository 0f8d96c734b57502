// SPDX-License-Identifier: Apache-2.0
// The band header of command 2: text of key=value pairs separated by ';',
// ending at its first NUL or at the end of the payload. Pure functions, no I/O.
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
#include <string_view>

#include "band_info.h"

/// The band's geometry, or nullopt when a key has no value.
std::optional<BandInfo> parse_band_header(std::string_view payload);

/// bandheight x cupsBytesPerLine, or nullopt when bandheight is not positive,
/// cupsBytesPerLine is below 3 x cupsWidth, the product does not fit a positive
/// int, or nowBandPos lies outside 0 .. totalBandNum - 1.
std::optional<int> band_raster_bytes(const BandInfo& info);
