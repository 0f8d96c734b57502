// SPDX-License-Identifier: Apache-2.0
#include "kvpk_pairs.h"

std::string_view kv_skip_space(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && kv_is_space(text[i])) ++i;
    return text.substr(i);
}

KvPair kv_take_pair(std::string_view& rest) {
    const size_t eq = rest.find('=');
    if (eq == std::string_view::npos) {
        KvPair pair{rest, {}, false};
        // Emptying the rest here is what ends the callers' loops on a text without '='.
        rest = {};
        return pair;
    }
    KvPair pair{rest.substr(0, eq), {}, true};
    std::string_view after = kv_skip_space(rest.substr(eq + 1));
    // White space before the ';' stays in the value: "a= 1 ;b=2" gives key "a", value "1 " and
    // leaves "b=2".
    const size_t semi = after.find(';');
    if (semi == std::string_view::npos) {
        pair.value = after;
        rest = {};
    } else {
        pair.value = after.substr(0, semi);
        rest = after.substr(semi + 1);
    }
    return pair;
}
