// SPDX-License-Identifier: Apache-2.0
// Page encoding: every band of a page ends here. At a page's first band the
// colour engines are set up and the page is opened in the output encoder; each
// band runs through the colour pipeline and goes to the encoder with its
// companion data; the page is closed after its last band.
#pragma once

#include "band_info.h"
#include "param_list.h"

/// Encodes one band. `raster` is a malloc'd buffer (or a band buffer of
/// color_buffers.h) of info->bandheight lines of info->cupsBytesPerLine bytes;
/// ownership passes here and it is released on every path. `color_mode` 1 is mono, anything else
/// colour; `rotation` goes to the page record. Returns 0, -1, or the non-zero status of an encoder
/// call; on most failures the job has been ended (end_job) already.
int encode_band(unsigned char* raster, const BandInfo* info, ParamNode* list, int color_mode,
                int rotation);
