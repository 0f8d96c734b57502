// SPDX-License-Identifier: Apache-2.0
#include "color_setup.h"

#include <cstring>
#include <iterator>

#include "color_params.h"

namespace {

// Several names may share one code, so a code cannot be turned back into a single name.
struct NamedCode {
    const char* name;
    int code;
};

// Code of the first row whose name equals `value` ignoring case, else `fallback`.
template <size_t N>
int lookup(const NamedCode (&table)[N], const char* value, int fallback) {
    // A null `value` matches no row, because equals_nocase is false for null, so absent parameters
    // reach `fallback` without a check of their own.
    for (const NamedCode& row : table)
        if (equals_nocase(value, row.name)) return row.code;
    return fallback;
}

constexpr NamedCode kMonitorProfiles[] = {
    {"None", 0},         {"sRGBv1.20(Kavri)", 0}, {"sRGBv3.0(Kavri)", 6}, {"HDTVgamma1.5", 1},
    {"HDTVgamma1.8", 2}, {"HDTVgamma2.1", 3},     {"HDTVgamma2.4", 4},
};

struct MethodIntents {
    const char* name;
    uint8_t intents[3];
};

// One byte per matching record. The same triple stands in the None and CustomColor_1 rows below.
constexpr uint8_t kDefaultIntents[3] = {4, 0, 2};

constexpr MethodIntents kMatchingMethods[] = {
    {"None", {4, 0, 2}},          {"Saturation", {2, 2, 2}},   {"Photographic", {4, 4, 4}},
    {"Monitor", {0, 0, 0}},       {"Colorimetric", {1, 1, 1}}, {"Vividphoto", {5, 5, 5}},
    {"CustomColor_1", {4, 0, 2}},
};

// Many rows carry 256, which is also the fallback of page_size_code, so those names give the same
// result as an unknown size.
constexpr NamedCode kPageSizes[] = {
    {"Letter", 1},
    {"11x17", 3},
    {"Ledger", 4},
    {"Legal", 5},
    {"Statement", 6},
    {"Executive", 7},
    {"A3", 8},
    {"A4", 9},
    {"A5", 11},
    {"A6", 70},
    {"B4", 12},
    {"B5", 13},
    {"B6", 88},
    {"Postcard", 43},
    {"dbl_postcard", 69},
    {"4x_postcard", 4300},
    {"jenv_chou3", 73},
    {"jenv_you_chou3", 73},
    {"jenv_chou4", 74},
    {"jenv_chou40", 4618},
    {"jenv_kaku2", 71},
    {"jenv_you2", 262},
    {"jenv_you4", 91},
    {"Monarch", 37},
    {"Com10", 20},
    {"Envelope_C5", 28},
    {"Envelope_B5", 34},
    {"SRA3", 4318},
    {"12x18", 4446},
    {"13x19", 4323},
    {"Oficio", 256},
    {"A_Oficio", 256},
    {"B_Oficio", 256},
    {"E_Oficio", 256},
    {"M_Oficio", 256},
    {"A_Letter", 256},
    {"G_Letter", 256},
    {"G_Legal", 256},
    {"I_Legal", 256},
    {"F4A", 256},
    {"dl_envelope", 27},
    {"Index_3x5", 4600},
    {"8K", 4327},
    {"16K", 4328},
    {"A_Foolscap", 256},
    {"Foolscap", 14},
};
// Adding or removing a row stops the build until this count is changed too.
static_assert(std::size(kPageSizes) == 46);

// halftone_flags ORs these codes with 0x80 and 2, so a new code must leave both bits clear.
constexpr NamedCode kHalftones[] = {
    {"Resolution", 1},
    {"Gradation", 0},
    {"ColorTone", 0x200},
    {"Off", 0x4000},
};

constexpr int kColorFlag = 1;
constexpr int kDraftFlag = 0x20;
constexpr int kDepthBit = 0x80;
constexpr int kMonoHalftone = 2;

bool has(ParamNode* list, const char* name) {
    return param_find(list, name) != nullptr;
}

int mode_flags(ParamNode* list, bool mono) {
    int flags = mono ? 0 : kColorFlag;
    // The draft value is a prefix test, while KVHostDraftMode only has to be present, whatever its
    // value. Draft gives 0x21 in colour and 0x20 in mono.
    if (starts_with_nocase(param_value(list, "KVDraftMode"), "True") &&
        has(list, "KVHostDraftMode"))
        flags |= kDraftFlag;
    return flags;
}

// The profile and intents are taken from the list only when both the method
// and the profile are named and the method is not the custom one.
void fill_matching_records(ParamNode* list, MatchingRecord records[3]) {
    const char* method = param_value(list, "KVMatchingMethod");
    const char* profile = param_value(list, "KVMonitorProfile");
    // These starting values, 0 and {4, 0, 2}, stand whenever the condition below fails.
    int32_t profile_code = 0;
    uint8_t intents[3] = {kDefaultIntents[0], kDefaultIntents[1], kDefaultIntents[2]};
    if (has(list, "KVMatchingMethod") && has(list, "KVMonitorProfile") &&
        !equals_nocase(method, "CustomColor_1")) {
        profile_code = monitor_profile_code(profile);
        matching_intents(method, intents);
    }
    // The flag follows the presence of KVColorMode, not its value and not the colour mode the
    // caller asked for.
    const uint8_t color_flag = has(list, "KVColorMode") ? 1 : 0;
    for (int i = 0; i < 3; ++i)
        records[i] = MatchingRecord{color_flag, intents[i], 1, 0, profile_code};
}

int halftone_flags(ParamNode* list, bool mono) {
    bool depth = has(list, "KVColorMode");
    // KVOutputDepth, when present, overrides KVColorMode: 1 clears the depth bit and any other
    // number sets it, including the 0 read from text without digits. A mono job with depth 8 and
    // KVHalftone "Resolution" gives 0x80 | 2 | 1 = 0x83.
    if (has(list, "KVOutputDepth")) depth = param_int(list, "KVOutputDepth", 0) != 1;
    int flags = depth ? kDepthBit : 0;
    if (mono) flags |= kMonoHalftone;
    return flags | halftone_code(param_value(list, mono ? "KVHalftone" : "KVColorHalftone"));
}

}  // namespace

int monitor_profile_code(const char* value) {
    return lookup(kMonitorProfiles, value, 0);
}

void matching_intents(const char* value, uint8_t intents[3]) {
    const uint8_t* found = kDefaultIntents;
    for (const MethodIntents& row : kMatchingMethods) {
        if (equals_nocase(value, row.name)) {
            found = row.intents;
            break;
        }
    }
    // `found` points at the defaults unless a row matched, so all three bytes are written in every
    // case.
    std::memcpy(intents, found, 3);
}

int page_size_code(const char* value) {
    return lookup(kPageSizes, value, 256);
}

int halftone_code(const char* value) {
    return lookup(kHalftones, value, 0);
}

bool color_setup_from_list(ParamNode* list, int color_mode, ColorSetup* out) {
    if (list == nullptr || out == nullptr) return false;
    const char* name = param_value(list, "KVGenericDatName");
    // The fallback depends on presence, not value: a KVGenericDatName node with a null value hides
    // KVPrinterName, and the function returns false with `out` untouched.
    if (!has(list, "KVGenericDatName")) name = param_value(list, "KVPrinterName");
    if (name == nullptr) return false;
    *out = ColorSetup{};
    // strncpy adds no terminator to a name of 255 or more characters; the struct was zeroed just
    // above, so the last byte stays NUL.
    std::strncpy(out->data_name, name, sizeof out->data_name - 1);
    const bool mono = color_mode == 1;
    out->components = mono ? 1 : 2;
    out->mode_flags = mode_flags(list, mono);
    fill_matching_records(list, out->records);
    out->page_size_code = page_size_code(param_value(list, "PageSize"));
    out->halftone_flags = halftone_flags(list, mono);
    return true;
}
