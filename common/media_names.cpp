// SPDX-License-Identifier: Apache-2.0
#include "media_names.h"

#include <array>
#include <cmath>
#include <utility>

#include "decimal_read.h"

namespace {

// Turns a media name into a PPD page size in two steps: an exact, case-sensitive search of the IPP
// table, then, for names that begin with "custom", a parse of the dimensions that are compared in
// whole millimetres with a short size table. The views returned point at string literals in these
// tables, so they stay valid after the caller's text is gone.
constexpr std::array<std::pair<std::string_view, std::string_view>, 23> ipp_media_map{{
    {"iso_a3_297x420mm", "A3"},
    {"iso_a4_210x297mm", "A4"},
    {"jis_b4_257x364mm", "B4"},
    {"jis_b5_182x257mm", "B5"},
    {"na_letter_8.5x11in", "Letter"},
    {"na_legal_8.5x14in", "Legal"},
    {"jpn_hagaki_100x148mm", "Postcard"},
    {"iso_a5_148x210mm", "A5"},
    {"iso_dl_110x220mm", "dl_envelope"},
    {"iso_b5_176x250mm", "envelope_b5"},
    {"iso_c5_162x229mm", "envelope_c5"},
    {"jpn_oufuku_148x200mm", "dbl_postcard"},
    {"na_number-10_4.125x9.5in", "Com10"},
    {"na_executive_7.25x10.5in", "Executive"},
    {"na_monarch_3.875x7.5in", "Monarch"},
    {"na_invoice_5.5x8.5in", "Statement"},
    {"na_ledger_11x17in", "Ledger"},
    {"jpn_you4_105x235mm", "jenv_you4"},
    {"jpn_kaku2_240x332mm", "jenv_kaku2"},
    {"jpn_chou3_120x235mm", "jenv_chou3"},
    {"jpn_chou4_90x205mm", "jenv_chou4"},
    {"jpn_chou40_90x225mm", "jenv_chou40"},
    {"na_arch-b_12x18in", "12x18"},
}};

struct CustomSize {
    std::string_view page_size;
    long first;
    long second;
};

// Millimetres in the order the name gives them: "custom_450x320mm" finds SRA3, "custom_320x450mm"
// finds nothing.
constexpr std::array<CustomSize, 4> custom_size_map{{
    {"SRA3", 450, 320},
    {"4x_postcard", 200, 296},
    {"13x19", 482, 330},
    {"jenv_you2", 162, 114},
}};

// Inches to whole millimetres, rounded to the nearest; saturated readings
// stay far outside every table row.
long inch_to_mm(long n) {
    // Adding 0.5 before truncating rounds positive values: 8 inches is 203.2, then 203.7, so 203.
    return static_cast<long>(std::trunc(n * 25.4 + 0.5));
}

std::optional<std::string_view> map_custom(std::string_view media) {
    if (!media.starts_with("custom")) return std::nullopt;
    // The last underscore is used, so more text may stand between "custom" and the dimensions.
    const size_t underscore = media.rfind('_');
    if (underscore == std::string_view::npos) return std::nullopt;
    const std::string_view dims = media.substr(underscore + 1);
    const size_t x = dims.find('x');
    if (x == std::string_view::npos) return std::nullopt;
    const std::string_view after_x = dims.substr(x + 1);
    size_t digits = 0;
    while (digits < after_x.size() && after_x[digits] >= '0' && after_x[digits] <= '9') ++digits;
    const std::string_view unit = after_x.substr(digits);
    // The unit is all that follows the second number's digits, so "320.5mm" leaves ".5mm" and is
    // refused. The first number has no such check: "450.7" reads as 450.
    if (unit != "in" && unit != "mm") return std::nullopt;
    long first = read_decimal(dims.substr(0, x));
    long second = read_decimal(after_x.substr(0, digits));
    if (unit == "in") {
        first = inch_to_mm(first);
        second = inch_to_mm(second);
    }
    for (const auto& row : custom_size_map) {
        if (row.first == first && row.second == second) return row.page_size;
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::string_view> ppd_page_size_for_media(std::string_view media) {
    for (const auto& [ipp, ppd] : ipp_media_map) {
        if (ipp == media) return ppd;
    }
    return map_custom(media);
}
