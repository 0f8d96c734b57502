// SPDX-License-Identifier: Apache-2.0
// Calibration data as the encoder hands it out at zuoefStartJob and the
// colour library reads and releases it (zuctInitialize2, zuctFreeCalib): a
// heap block with a tag, the calibration type and four tone curves (K, Y, M, C).
#pragma once

#include <cstdint>

namespace zu {

struct CalibrationBlock {
    char tag[8];  // "ZUCALIB"
    int32_t calib_type;
    uint8_t curves[4][256];
};

/// A new block for `calib_type` with identity curves (malloc'd); null on failure.
void* new_calibration_block(int calib_type);
/// True when `p` is a block made by new_calibration_block.
bool is_calibration_block(const void* p);
/// Releases a block; null is accepted.
void free_calibration_block(void* p);

}  // namespace zu
