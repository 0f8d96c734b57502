// SPDX-License-Identifier: Apache-2.0
// Calibration blocks shared by the encoder and the colour library.
#include "calibration_block.h"

#include <cstdlib>
#include <cstring>

namespace zu {

namespace {
constexpr char kTag[8] = "ZUCALIB";
}

void* new_calibration_block(int calib_type) {
    auto* block = static_cast<CalibrationBlock*>(std::malloc(sizeof(CalibrationBlock)));
    if (!block) return nullptr;
    std::memcpy(block->tag, kTag, sizeof kTag);
    block->calib_type = calib_type;
    for (auto& curve : block->curves)
        for (int i = 0; i < 256; ++i) curve[i] = static_cast<uint8_t>(i);
    return block;
}

bool is_calibration_block(const void* p) {
    return p && std::memcmp(static_cast<const CalibrationBlock*>(p)->tag, kTag, sizeof kTag) == 0;
}

void free_calibration_block(void* p) {
    std::free(p);
}

}  // namespace zu
