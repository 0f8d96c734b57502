// SPDX-License-Identifier: Apache-2.0
// Grey inspection of 3-byte pixels: a pixel is grey when its three bytes are
// equal. Reads exactly 3 x `pixels` bytes from `line`.
#pragma once

#include <cstddef>

/// True when every one of the `pixels` pixels at `line` is grey.
bool pixels_all_grey(const unsigned char* line, size_t pixels);
