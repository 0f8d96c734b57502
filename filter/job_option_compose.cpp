// SPDX-License-Identifier: Apache-2.0
// Measuring and composing share one walk over the parts (for_each_pair), so
// the measured length and the composed text cannot drift apart.
#include "job_option_compose.h"

#include <cstdio>
#include <cstring>

#include "job_option_tables.h"

namespace {

// Fixed names of the pairs that carry the command-line values.
constexpr std::string_view kUserPairNames[] = {"KVUsrName", "KVJobUser", "KVPDEUserName",
                                               "KVHomeUser"};
constexpr std::string_view kTitlePairName = "KVDocName";
constexpr std::string_view kCopiesPairName = "KVCopies";

// The name under which an option is reported, or empty when it is not.
std::string_view reported_name(const cups_option_t& option) {
    if (option.name == nullptr) return {};
    const std::string_view name = option.name;
    if (name == kCollateOption) return kCollateReportedAs;
    if (table_contains(kPassThroughOptions, name)) return name;
    return {};
}

// Calls emit(name, value) for every pair after the driver pairs, in order.
// `before_option` runs on each option before it is reported.
template <typename Emit, typename BeforeOption>
void for_each_pair(const JobOptionParts& parts, Emit emit, BeforeOption before_option) {
    for (const auto& [keyword, choice] : parts.marked) emit(keyword, choice);
    for (cups_option_t& option : parts.options) {
        before_option(option);
        const std::string_view name = reported_name(option);
        if (!name.empty()) emit(name, job_value(option.value));
    }
    if (parts.user != nullptr) {
        const std::string user = job_text(parts.user);
        for (std::string_view name : kUserPairNames) emit(name, user);
    }
    if (parts.title != nullptr) emit(kTitlePairName, job_text(parts.title));
    if (parts.copies != nullptr) emit(kCopiesPairName, job_value(parts.copies));
}

}  // namespace

std::string_view job_value(const char* value) {
    if (value == nullptr) return {};
    return std::string_view(value, std::strcspn(value, ";"));
}

std::string job_text(const char* text) {
    std::string whole = text != nullptr ? text : "";
    for (char& c : whole) {
        if (c == ';') c = ',';
    }
    return whole;
}

std::size_t measure_job_option_string(const JobOptionParts& parts) {
    std::size_t length = parts.driver_pairs.size();
    for_each_pair(
        parts,
        [&](std::string_view name, std::string_view value) {
            length += name.size() + value.size() + 2;
        },
        [](cups_option_t&) {});
    return length;
}

std::string compose_job_option_string(const JobOptionParts& parts, DecimalMode mode) {
    std::string text;
    text.reserve(measure_job_option_string(parts));
    text.append(parts.driver_pairs);
    for_each_pair(
        parts,
        [&](std::string_view name, std::string_view value) {
            text.append(name).append(1, '=').append(value).append(1, ';');
        },
        [&](cups_option_t& option) {
            if (is_decimal_option(option.name)) apply_decimal_separator(option.value, mode);
        });
    return text;
}

