// SPDX-License-Identifier: Apache-2.0
#include "parameter_resend_flags.h"

#include <strings.h>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

// Walks the flag keys in number order, splits each flag's value into tokens and looks every token
// up in the working list until one matches. That first match edits two model-method values in
// place and ends the work; without a match the list stays as it was.
constexpr std::string_view kFlagKey = "KV_Filter_JobResendFlag";
constexpr int kLastNumberedFlag = 98;

// One token "key:value" (leading ':' skipped) matches a pair of the list.
bool token_matches(const WorkList& list, std::string_view token) {
    size_t start = token.find_first_not_of(':');
    if (start == std::string_view::npos) return false;
    token.remove_prefix(start);
    // Only the first colon divides: "::A:b:c" gives key "A" and value "b:c". A token without a
    // colon matches a pair whose value is empty.
    size_t colon = token.find(':');
    std::string_view key = token.substr(0, colon);
    std::string wanted(colon == std::string_view::npos ? std::string_view{}
                                                       : token.substr(colon + 1));
    const WorkParam* p = work_find(list, key);
    return p != nullptr && strcasecmp(p->value.c_str(), wanted.c_str()) == 0;
}

bool any_token_matches(const WorkList& list, std::string_view value) {
    while (!value.empty()) {
        size_t comma = value.find(',');
        std::string_view token = value.substr(0, comma);
        // Empty tokens, as in "a:1,,b:2", are passed over and do not end the search.
        if (!token.empty() && token_matches(list, token)) return true;
        if (comma == std::string_view::npos) break;
        value.remove_prefix(comma + 1);
    }
    return false;
}

// Text that does not start with a number counts as 0.
uint32_t as_u32(const std::string& text) {
    return static_cast<uint32_t>(std::strtoul(text.c_str(), nullptr, 10));
}

void edit_model_methods(WorkList& list) {
    const WorkParam* m2 = work_find(list, "KVModelMethod2");
    const WorkParam* tqd3 = work_find(list, "KVTQD3ModelMethod");
    if (m2 == nullptr || tqd3 == nullptr) return;
    // Both numbers are read before the first work_set, so neither pointer is used after the list
    // changes. For example 5 becomes 133, and 8193 becomes 1 because the mask clears 0x2000 and
    // 0x800000.
    uint32_t method2 = as_u32(m2->value) | 0x80u;
    uint32_t tqd3_method = as_u32(tqd3->value) & 0xFF7FDFFFu;
    work_set(list, "KVModelMethod2", std::to_string(method2));
    work_set(list, "KVTQD3ModelMethod", std::to_string(tqd3_method));
}

std::string flag_key(int number) {
    std::string key(kFlagKey);
    if (number > 0) {
        // Appended piece by piece: `"_" + std::to_string(n)` inserts in front
        // of a temporary, which g++ 12 at -O3 reports as an overlapping copy.
        key += '_';
        key += std::to_string(number);
    }
    return key;
}

}  // namespace

void apply_resend_flags(WorkList& list, std::string_view original) {
    if (original.find(kFlagKey) == std::string_view::npos || list.empty()) return;
    for (int number = 0; number <= kLastNumberedFlag; ++number) {
        const WorkParam* flag = work_find(list, flag_key(number));
        if (flag == nullptr) {
            if (number == 0) continue;  // the numbered keys may stand alone
            // The first gap ends the scan: with _1 and _3 but no _2, _3 is not looked at.
            return;
        }
        if (any_token_matches(list, flag->value)) {
            edit_model_methods(list);
            return;
        }
    }
}
