// SPDX-License-Identifier: Apache-2.0
// How the driver's vocabulary reads a number written in a job or attribute
// text (KVModelMethod, KVMaxGutter, the sizes of a custom media name): like
// strtol in base 10, whatever the text holds. Pure; never reads past the text.
#pragma once

#include <string_view>

/// Leading white space (C locale) and one sign are skipped, then digits are
/// read up to the first other character; a text without digits reads as 0.
/// Readings beyond +-(2^31-1) saturate there.
long read_decimal(std::string_view text);
