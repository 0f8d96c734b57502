// SPDX-License-Identifier: Apache-2.0
// The job commands a caller sends to kvrasterpdl (raster_commands.h): start
// of job with the copies as decimal text, band commands whose payload is the
// band header text (band_header.h) while the band's raster follows on the
// data pipe, cancel and end of job. Pages are cut into bands top to bottom;
// the last band of a page carries the lines that remain.
#pragma once

#include <cstdint>
#include <string>

#include "band_header.h"
#include "module_process.h"
#include "page_image.h"
#include "raster_commands.h"

/// The most lines one band may have.
inline constexpr int kMaxBandLines = 0x7FFF;

/// A command and its payload (at most kMaxRasterPayload bytes); false when
/// it cannot be sent.
bool send_command(ModuleProcess& module, int command, const std::string& payload = "");
/// The page as bands of `band_height` lines (1 to kMaxBandLines) at `resolution`.
bool send_page(ModuleProcess& module, const PageImage& page, int band_height, int resolution);
