// SPDX-License-Identifier: Apache-2.0
// Reads the driver's own keywords straight out of PPD text.
//
// Lines are read through a 1024-byte buffer (a longer physical line arrives as
// several chunks, each treated as a line); keywords and values hold at most
// 255 characters; the pair text ("keyword=value;" pairs) never exceeds 4094
// characters. Nothing here allocates; every loop stops at the end of its text.
#pragma once

#include <cstddef>

inline constexpr int kPpdLineSize = 1024;
inline constexpr int kPpdFieldSize = 256;
inline constexpr int kPpdPairTextSize = 4096;

/// Appends one "keyword=value;" pair per PPD line whose keyword is in `table`
/// to `pair_text` (a kPpdPairTextSize buffer holding a NUL-terminated text).
/// Returns the number of matching lines (whether or not their pair still
/// fitted), or -1 when the file cannot be opened.
int ppd_scan_keywords(const char* path, const char* const* table, int table_len, char* pair_text);

/// Splits one line that begins with '*' into the kPpdFieldSize keyword and
/// value buffers (both cleared first). Returns the keyword characters kept.
int ppd_parse_line(const char* line, char* keyword, char* value);

/// Copies the value that starts at `text` into `out` (of `out_size` bytes, at
/// least 1), always NUL-terminated. Returns the characters stored plus 1.
int ppd_extract_value(const char* text, char* out, int out_size);
