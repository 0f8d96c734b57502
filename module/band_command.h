// SPDX-License-Identifier: Apache-2.0
// The band command of the raster module: reads one band header and its raster,
// then either hands the band straight to the page encoder or, when the page
// must be turned or inspected for colour first, collects the page in the page
// accumulator and, once its last band has arrived, cuts the turned page into
// new bands for the encoder. Returns 0 on success and -1 (or the failing
// call's result) when the job must end.
//
// A header whose geometry cannot be trusted is refused before any raster is
// read: bandheight not positive, cupsBytesPerLine below 3 x cupsWidth, a
// raster that does not fit a positive int, nowBandPos outside the page. On the
// assembly path a later band must keep the first band's cupsWidth, cupsHeight
// and cupsBytesPerLine, and its bandheight (only the last band may be shorter).
#pragma once

#include "band_info.h"
#include "job.h"

struct PageAccumulator;
using PageAcc = PageAccumulator;

/// The page being assembled; null between pages.
extern PageAcc* g_page_acc;

/// Handles one band command whose header is `size` bytes long.
int band_command(ModuleFds* fds, int size, ParamNode* list);

/// The encoder entry that bands go to (encode_band in production).
using EncodeBandFn = int (*)(unsigned char* raster, const BandInfo* info, ParamNode* list,
                             int color_mode, int rotation);

/// Everything after the raster has been read: direct or assembled path.
/// Takes over `raster` (a band buffer of color_buffers.h or malloc'd,
/// `raster_bytes` long, as band_raster_bytes gave for `info`) on every path;
/// the bands handed to `encode` are band buffers, on the assembled path lent
/// lines of the page (BandBufferLoan) that encode only reads.
int route_band(unsigned char* raster, int raster_bytes, const BandInfo& info, ParamNode* list,
               EncodeBandFn encode);
