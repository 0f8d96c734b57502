// SPDX-License-Identifier: Apache-2.0
// The option rule tables selected by KVChangeOptList. Each row names up to
// three conditions (key and value) and the pair it sets when all hold; a row
// whose first condition key is null ends its table. Index 0 is empty.
#pragma once

struct OptionRule {
    const char* cond_key1;
    const char* cond_value1;
    const char* cond_key2;  // null: one condition
    const char* cond_value2;
    const char* cond_key3;  // null: at most two conditions
    const char* cond_value3;
    const char* set_key;
    const char* set_value;
};

inline constexpr int kOptionRuleTableCount = 5;

/// Tables 0 to 4, each ended by a row whose cond_key1 is null.
extern const OptionRule* const option_rule_tables[kOptionRuleTableCount];
