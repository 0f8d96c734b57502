// SPDX-License-Identifier: Apache-2.0
// The colour pipeline of the raster module: works out a page's raster format
// (raster_format.h), sets the colour library's three engines (matching,
// conversion, halftoning) up for a page, runs one band through them and
// terminates them at the end of the job.
//
// The pipeline takes the band raster (malloc'd, or a band buffer) over
// through its address: each stage that succeeds releases the buffer it read
// and leaves its own band buffer (color_buffers.h) in its place, so afterwards
// the caller owns exactly one buffer, whatever the pointer designates, and
// releases it with band_buffer_release.
#pragma once

#include <cstdint>

#include "band_info.h"
#include "color_buffers.h"
#include "color_context.h"
#include "param_list.h"
#include "raster_format.h"

/// True when a band's geometry can be read and converted safely: a line count
/// of at least 0, a width whose 4-byte lines fit an int, lines of at least
/// 3 x cupsWidth bytes, and a raster (lines x cupsBytesPerLine) that fits a
/// positive int.
bool band_geometry_ok(const BandInfo& info);

/// Terminates each colour handle that is set, releases the calibration data
/// and the cached band buffers. 0, or -1 when the matching engine did not
/// terminate cleanly (the rest is released all the same).
int color_release(void* matching, void* conversion, void* halftone, void* calib_data,
                  int16_t calib_index);

/// Sets the three engines up for a page and stores their handles (null ones
/// too) in `ctx`. 0; -1 when the list or context is missing or the list names
/// no colour data (neither KVGenericDatName nor KVPrinterName).
int color_init(ParamNode* list, ColorContext* ctx, int color_mode, uint32_t width,
               uint16_t resolution);

/// Runs the band in *raster through matching, then (unless the format is
/// 8/24 bits in one plane) conversion and halftoning. Returns the bytes of one
/// output line (of one plane line with 4 planes), or 0 when nothing was
/// produced; *raster then holds the last buffer made, or still the band.
int run_color_pipeline(unsigned char** raster, const BandInfo* info, int bits_per_pixel, int planes,
                       int color, void* matching, void* conversion, void* halftone);
