// SPDX-License-Identifier: Apache-2.0
// Geometry and position of one band, named after the band header keys. A page
// starts at the band whose nowBandPos is 0 and ends at the band whose
// nowBandPos is totalBandNum - 1.
#pragma once

#include <cstdint>

struct BandInfo {
    uint32_t cupsWidth;
    uint32_t cupsHeight;
    uint32_t cupsBytesPerLine;
    uint32_t dstWidth;
    uint32_t dstHeight;
    uint32_t marginX;
    uint32_t marginY;
    int32_t totalBandNum;
    int32_t nowBandPos;
    int32_t bandheight;
    uint16_t resolution;
};
