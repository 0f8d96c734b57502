// SPDX-License-Identifier: Apache-2.0
// The constant tables that decide what goes into the job option string: the
// driver keywords read from the PPD text, the PPD options whose marked choice
// is reported, the job options copied under their own name, and the one
// renamed option. The decimal-number options are in decimal_separator.h.
//
// Every table is an ordered array of NUL-terminated names; the order is part
// of the wire text, so never sort or deduplicate them.
#pragma once

#include <array>
#include <string_view>

/// Driver keywords scanned from the PPD text (passed to ppd_scan_keywords).
extern const std::array<const char*, 41> kDriverKeywords;

/// PPD option keywords whose marked choice is reported, in reporting order.
extern const std::array<const char*, 120> kMarkedChoiceKeywords;

/// Job options copied into the string under their own name.
extern const std::array<std::string_view, 24> kPassThroughOptions;

/// The job option `Collate` is reported under the name `KVCollate`.
inline constexpr std::string_view kCollateOption = "Collate";
inline constexpr std::string_view kCollateReportedAs = "KVCollate";

/// True when `name` is an entry of `table` (exact, case-sensitive).
template <std::size_t N>
bool table_contains(const std::array<std::string_view, N>& table, std::string_view name) {
    for (std::string_view entry : table)
        if (entry == name) return true;
    return false;
}
