// SPDX-License-Identifier: Apache-2.0
// Splitting of `key=value;` texts, shared by the attribute list parser and the
// page information parser; numbers in them are read by decimal_read.h. Pure;
// never reads past the text.
//
// A pair: leading white space (C locale) skipped; the key runs to the next
// '=' (a ';' does not end it); after the '=' white space is skipped; the value
// runs to the next ';' or the end. A segment that has no '=' at all is
// reported with `has_value` false and the rest of the text as its key.
#pragma once

#include <optional>
#include <string_view>

struct KvPair {
    std::string_view key;
    std::string_view value;
    bool has_value;
};

/// True for the C locale's space class (blank, \t, \n, \v, \f, \r).
constexpr bool kv_is_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

/// Drops leading white space.
std::string_view kv_skip_space(std::string_view text);

/// Takes the next pair from the front of `rest` (which must not start with
/// white space) and leaves `rest` after its ';' (empty at the end).
KvPair kv_take_pair(std::string_view& rest);
