// SPDX-License-Identifier: Apache-2.0
// The raster format of a page: bits per pixel and plane count from the
// parameter list, and the format code the encoder's page record carries.
#pragma once

#include "param_list.h"

/// Fills `bits_per_pixel` and `planes` (preset by the caller, normally 1 and
/// 1) from KVPrtColorSpace and KVOutputDepth; colour mode 1 is mono. 0; -1
/// for a null list or slot.
int raster_format(ParamNode* list, int color_mode, int* bits_per_pixel, int* planes);

/// Page record format code: 1 grey 8-bit, 2 RGB 24-bit, 135 one plane 2-bit,
/// 131 and 132 four planes of 1 and 2 bits, 134 for anything else.
unsigned raster_format_code(int bits_per_pixel, int planes);
