// SPDX-License-Identifier: Apache-2.0
#include "raster_format.h"

#include "color_params.h"

// Derives a page's depth and plane count from its parameters and maps such a pair to a format
// code. RGB and Gray use one plane; other spaces use four, or one in mono.
int raster_format(ParamNode* list, int color_mode, int* bits_per_pixel, int* planes) {
    if (list == nullptr || bits_per_pixel == nullptr || planes == nullptr) return -1;
    const char* space = param_value(list, "KVPrtColorSpace");
    // Without a colour space the caller's presets stand, and that counts as success.
    if (param_find(list, "KVPrtColorSpace") == nullptr) return 0;
    const bool mono = color_mode == 1;
    if (starts_with_nocase(space, "RGB") || starts_with_nocase(space, "Gray")) {
        *planes = 1;
        *bits_per_pixel = mono ? 8 : 24;
        return 0;
    }
    *planes = mono ? 1 : 4;
    // An explicit depth wins over the space's default. CMYK in colour without one gives 2 bits and
    // 4 planes, code 132.
    if (param_find(list, "KVOutputDepth") != nullptr)
        *bits_per_pixel = param_int(list, "KVOutputDepth", 0);
    else
        *bits_per_pixel = starts_with_nocase(space, "CMYK") ? 2 : 1;
    return 0;
}

unsigned raster_format_code(int bits_per_pixel, int planes) {
    if (planes == 1 && bits_per_pixel == 8) return 1;
    if (planes == 1 && bits_per_pixel == 24) return 2;
    if (planes == 1 && bits_per_pixel == 2) return 135;
    if (planes == 4 && bits_per_pixel == 1) return 131;
    if (planes == 4 && bits_per_pixel == 2) return 132;
    return 134;
}
