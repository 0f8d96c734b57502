// SPDX-License-Identifier: Apache-2.0
// ZU_FAIL parsing and per-function call counting.
#include "fault_injection.h"

#include <charconv>
#include <cstdlib>

namespace zu {

namespace {

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// A rule from one list entry; false when the entry is malformed.
bool parse_entry(std::string_view entry, FailRule& rule) {
    entry = trim(entry);
    size_t at = entry.find('@');
    std::string_view name = trim(entry.substr(0, at));
    if (name.empty()) return false;
    int64_t nth = 0;
    if (at != std::string_view::npos) {
        std::string_view digits = trim(entry.substr(at + 1));
        auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), nth);
        if (ec != std::errc() || end != digits.data() + digits.size() || nth < 1) return false;
    }
    rule = FailRule{std::string(name), nth};
    return true;
}

struct FaultState {
    std::string source;  // the ZU_FAIL text the rules came from
    std::vector<FailRule> rules;
    std::vector<std::pair<std::string, int64_t>> counts;  // only for listed names
};

FaultState& state() {
    static FaultState s;
    return s;
}

void refresh(FaultState& s) {
    const char* env = std::getenv("ZU_FAIL");
    std::string_view now = env ? env : "";
    if (now == s.source) return;
    s.source = std::string(now);
    s.rules = parse_fail_list(now);
    s.counts.clear();
}

bool count_and_match(FaultState& s, std::string_view function) {
    bool listed = false;
    for (const auto& r : s.rules) listed = listed || r.function == function;
    if (!listed) return false;
    int64_t* count = nullptr;
    for (auto& [name, n] : s.counts)
        if (name == function) count = &n;
    if (!count) count = &s.counts.emplace_back(std::string(function), 0).second;
    ++*count;
    for (const auto& r : s.rules)
        if (r.function == function && (r.nth == 0 || r.nth == *count)) return true;
    return false;
}

}  // namespace

std::vector<FailRule> parse_fail_list(std::string_view text) {
    std::vector<FailRule> rules;
    while (!text.empty()) {
        size_t comma = text.find(',');
        FailRule rule;
        if (parse_entry(text.substr(0, comma), rule)) rules.push_back(std::move(rule));
        if (comma == std::string_view::npos) break;
        text.remove_prefix(comma + 1);
    }
    return rules;
}

bool should_fail(std::string_view function) {
    FaultState& s = state();
    refresh(s);
    return count_and_match(s, function);
}

bool should_fail_line(std::string_view function) {
    FaultState& s = state();
    if (s.rules.empty()) return false;
    return count_and_match(s, function);
}

}  // namespace zu
