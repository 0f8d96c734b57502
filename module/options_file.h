// SPDX-License-Identifier: Apache-2.0
// The driver's options file and the one line of it the colour pipeline reads:
// "*KVCMCorrectGray" with the value "TRUE" asks for the grey-corrected colour
// data, named by appending "*KVCMCorrectGray" to the colour-data name.
#pragma once

#include <cstddef>

/// Appends "*KVCMCorrectGray" to `name` (a NUL-terminated text in a buffer of
/// `size` bytes) when the options file at `path` asks for it and the result
/// leaves a spare byte. A missing file or line leaves the name unchanged.
void correct_gray_name_from(const char* path, char* name, size_t size);

/// correct_gray_name_from with the installed options file.
void correct_gray_name(char* name, size_t size);
