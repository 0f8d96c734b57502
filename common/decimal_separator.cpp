// SPDX-License-Identifier: Apache-2.0
#include "decimal_separator.h"

#include <cstdio>
#include <cstring>

// Picks out the options that hold decimal numbers and rewrites their separator to suit the numeric
// locale. The locale is probed by printing a number, and the resulting mode then decides which
// character is replaced; the rewrite itself doesn't check the option name.
const std::array<std::string_view, 7> kDecimalOptions = {
    "KVBindEdgeShift",   "KVShiftFrShortEdge", "KVShiftFrLongEdge", "KVShiftBkShortEdge",
    "KVShiftBkLongEdge", "KVGutterShiftNum",   "KVAdjustTrimNum",
};

bool is_decimal_option(const char* name) {
    if (name == nullptr) return false;
    for (std::string_view entry : kDecimalOptions)
        if (entry == name) return true;
    return false;
}

DecimalMode current_decimal_mode() {
    char formatted[8] = {};
    std::snprintf(formatted, sizeof formatted, "%.2f", 0.11);
    if (std::strchr(formatted, ',') != nullptr) return DecimalMode::kComma;
    if (std::strchr(formatted, '.') != nullptr) return DecimalMode::kPoint;
    return DecimalMode::kNone;
}

void apply_decimal_separator(char* value, DecimalMode mode) {
    if (value == nullptr || mode == DecimalMode::kNone) return;
    const char from = mode == DecimalMode::kComma ? '.' : ',';
    const char to = mode == DecimalMode::kComma ? ',' : '.';
    // One character replaces another, so the length stays the same: in kComma mode "1.5" becomes
    // "1,5", while "1,5" is left alone.
    if (char* found = std::strchr(value, from)) *found = to;
}
