// SPDX-License-Identifier: Apache-2.0
// Quarter turns of 16-line strips in blocks of 8 x 8 pixels with AVX2, where
// the processor has it: each block's 8 source lines are widened to 4-byte
// pixels, transposed in registers and narrowed back, 24 bytes per turned line
// and block. Reads and writes exactly the blocks' pixels.
#pragma once

#include <cstdint>

#include "page_acc_turn.h"

/// True when turn_strip_blocks can run on this processor.
bool turn_blocks_available();

/// Turns columns x0 .. x1-1 (x1 - x0 a multiple of 8) of the 16 source lines
/// at `src`, which are page lines first_line onwards, into `page`, as mode 1
/// (clockwise) or mode 3 (anticlockwise) of `geo` places them.
void turn_strip_blocks(const TurnGeometry& geo, const unsigned char* src, uint64_t first_line,
                       uint64_t x0, uint64_t x1, unsigned char* page);
