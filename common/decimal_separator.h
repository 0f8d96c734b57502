// SPDX-License-Identifier: Apache-2.0
// The job options whose values are decimal numbers, and the rewrite of their
// separator to the one the process's numeric locale prints: the module
// programs read these values with the C library under that locale, so "1.5"
// must reach a German job as "1,5". kvpdfdrv and kvrasterpdl both rewrite.
//
// Contract: current_decimal_mode looks at the locale once per call;
// apply_decimal_separator changes at most one character of `value`, in place,
// and nothing in kNone mode or for a null value.
#pragma once

#include <array>
#include <string_view>

/// The decimal separator of the process's numeric locale.
enum class DecimalMode { kNone = 0, kComma = 1, kPoint = 2 };

/// Job options whose value gets the local decimal separator.
extern const std::array<std::string_view, 7> kDecimalOptions;

/// True when the option `name` carries a decimal number (null is not one).
bool is_decimal_option(const char* name);

/// Formats 0.11 with "%.2f" under the current numeric locale and reports the
/// separator it used.
DecimalMode current_decimal_mode();

/// Replaces the first separator of `value` that `mode` converts: '.' to ','
/// in kComma mode, ',' to '.' in kPoint mode.
void apply_decimal_separator(char* value, DecimalMode mode);
