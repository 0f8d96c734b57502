// SPDX-License-Identifier: Apache-2.0
#include "decimal_read.h"

#include <climits>

namespace {

// The C locale's space class (blank, \t, \n, \v, \f, \r).
bool is_c_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

}  // namespace

long read_decimal(std::string_view text) {
    while (!text.empty() && is_c_space(text.front())) text.remove_prefix(1);
    bool negative = false;
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
        negative = text[0] == '-';
        text.remove_prefix(1);
    }
    long long v = 0;
    for (char c : text) {
        if (c < '0' || c > '9') break;
        // Further digits are passed over once v reaches INT_MAX, so v can't overflow however long
        // the text: "99999999999" stops growing at 9999999999 and is then cut to 2147483647.
        if (v < INT_MAX) v = v * 10 + (c - '0');
    }
    if (v > INT_MAX) v = INT_MAX;
    // The sign is applied after the clamp, so the lowest result is -2147483647, not INT_MIN.
    return static_cast<long>(negative ? -v : v);
}
