// SPDX-License-Identifier: Apache-2.0
// The decimal-number options and their separator rewrite, which kvpdfdrv and
// kvrasterpdl share: one separator at most changes, only the one the mode
// converts, and only for the seven options that carry decimal numbers.
#include "decimal_separator.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(DecimalSeparator, RewritesTheFirstConvertibleSeparatorOnly) {
    struct Row {
        const char* name;
        const char* value;
        DecimalMode mode;
        const char* expected;
    } rows[] = {
        {"point to comma", "1.5", DecimalMode::kComma, "1,5"},
        {"comma to point", "1,5", DecimalMode::kPoint, "1.5"},
        {"first of two", "1.5.2", DecimalMode::kComma, "1,5.2"},
        {"already local", "1,5", DecimalMode::kComma, "1,5"},
        {"no separator", "15", DecimalMode::kComma, "15"},
        {"no locale mark", "1.5", DecimalMode::kNone, "1.5"},
        {"empty", "", DecimalMode::kPoint, ""},
    };
    for (const Row& r : rows) {
        std::string value = r.value;
        apply_decimal_separator(value.data(), r.mode);
        EXPECT_EQ(value, r.expected) << r.name;
    }
    apply_decimal_separator(nullptr, DecimalMode::kComma);  // a missing value is left alone
}

TEST(DecimalSeparator, OnlyTheSevenDecimalOptions) {
    for (std::string_view name : kDecimalOptions)
        EXPECT_TRUE(is_decimal_option(std::string(name).c_str())) << name;
    const char* const others[] = {"KVCopies", "kvbindedgeshift", "KVBindEdgeShif", "", nullptr};
    for (const char* name : others)
        EXPECT_FALSE(is_decimal_option(name)) << (name ? name : "(null)");
}

}  // namespace
