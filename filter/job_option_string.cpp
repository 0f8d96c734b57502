// SPDX-License-Identifier: Apache-2.0
// Gathers the parts of the job option string (PPD text, libcups marks, the
// decimal mode) and has job_option_compose put them together.
#include "job_option_string.h"

#include <cstdlib>
#include <new>

#include "job_option_compose.h"
#include "job_option_tables.h"
#include "ppd_adapter.h"
#include "ppd_scan.h"

namespace {

// The driver keyword pairs of the PPD text, or nothing when none is found.
std::optional<std::string> scan_driver_pairs(const char* ppd_path) {
    char pair_text[kPpdPairTextSize] = {};
    const int matches = ppd_scan_keywords(ppd_path, kDriverKeywords.data(),
                                          static_cast<int>(kDriverKeywords.size()), pair_text);
    if (matches <= 0) return std::nullopt;
    return std::string(pair_text);
}

// (keyword, choice) for every table keyword that has a marked choice.
std::vector<std::pair<std::string_view, std::string_view>> collect_marked_choices(ppd_file_t* ppd) {
    std::vector<std::pair<std::string_view, std::string_view>> marked;
    for (const char* keyword : kMarkedChoiceKeywords)
        if (const char* choice = ppd_marked_choice_name(ppd, keyword))
            marked.emplace_back(keyword, choice);
    return marked;
}

}  // namespace

std::optional<std::string> build_job_option_string(cups_option_t* options, int num_options,
                                                   const char* user, const char* title,
                                                   const char* copies) {
    const char* ppd_path = std::getenv("PPD");
    if (ppd_path == nullptr) return std::nullopt;
    const std::optional<std::string> driver_pairs = scan_driver_pairs(ppd_path);
    if (!driver_pairs) return std::nullopt;
    if (num_options < 0 || (num_options > 0 && options == nullptr)) num_options = 0;
    const PpdFile ppd = ppd_open_marked(ppd_path, options, num_options);
    if (!ppd) return std::nullopt;
    try {
        JobOptionParts parts{*driver_pairs,
                             collect_marked_choices(ppd.get()),
                             {options, static_cast<std::size_t>(num_options)},
                             user,
                             title,
                             copies};
        const std::size_t length = measure_job_option_string(parts);
        if (length == 0 || length > kMaxJobOptionLength) return std::nullopt;
        std::string text = compose_job_option_string(parts, current_decimal_mode());
        if (text.size() != length) return std::nullopt;
        return text;
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
}
