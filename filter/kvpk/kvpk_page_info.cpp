// SPDX-License-Identifier: Apache-2.0
#include "kvpk_page_info.h"

#include <strings.h>

#include <array>
#include <cstring>
#include <string>

#include "decimal_read.h"
#include "kvpk_pairs.h"
#include "page_info_keys.h"

namespace {

constexpr size_t kFieldSize = sizeof(kvpkPageInfo::page_name);
static_assert(sizeof(kvpkPageInfo) == 9 * kFieldSize, "nine 64-byte text fields");

// Copies at most 63 characters and a NUL.
void set_field(char (&field)[kFieldSize], std::string_view value) {
    // One byte is kept back for the NUL: a 70-character value is cut to 63. Bytes beyond the NUL
    // keep their old content.
    const size_t n = value.size() < kFieldSize - 1 ? value.size() : kFieldSize - 1;
    std::memcpy(field, value.data(), n);
    field[n] = '\0';
}

using Field = char (*)[kFieldSize];

Field field_for(kvpkPageInfo& info, std::string_view key) {
    const std::array<std::pair<std::string_view, Field>, 9> fields{{
        {kPageInfoPageName, &info.page_name},
        {kPageInfoPageOrient, &info.page_orient},
        {kPageInfoResolution, &info.resolution},
        {kPageInfoColorMode, &info.color_mode},
        {kPageInfoMediaType, &info.media_type},
        {kPageInfoTonerSave, &info.toner_save},
        {kPageInfoBindEdge, &info.bind_edge},
        {kPageInfoBindEdgeShift, &info.bind_edge_shift},
        {kPageInfoDuplex, &info.duplex},
    }};
    // Names are compared exactly here, unlike in the attribute list, which ignores case; an
    // unknown key gives null, which the parser skips.
    for (const auto& [name, field] : fields) {
        if (name == key) return field;
    }
    return nullptr;
}

// The fallback stands in only for an absent key; an attribute stored with an empty value comes
// back empty.
std::string find_or(const kvpkAttr* attrs, std::string_view key, std::string_view fallback) {
    auto v = kvpkAttrFind(attrs, key);
    return v ? *v : std::string(fallback);
}

bool input_slot_takes_media(const kvpkAttr* attrs) {
    auto slot = kvpkAttrFind(attrs, "InputSlot");
    return slot &&
           (strcasecmp(slot->c_str(), "Auto") == 0 || strcasecmp(slot->c_str(), "Manual") == 0);
}

// Caps the shift at KVMaxGutter, or at 30 without that attribute, and turns a negative one into
// "0": 45 becomes "30", but stays "45" under a gutter of 50.
std::string bind_edge_shift(const kvpkAttr* attrs) {
    auto shift = kvpkAttrFind(attrs, "KVBindEdgeShift");
    if (!shift) return "0";
    auto gutter = kvpkAttrFind(attrs, "KVMaxGutter");
    const long max_shift = gutter ? read_decimal(*gutter) : 30;
    const long v = read_decimal(*shift);
    if (v < 0) return "0";
    if (v > max_shift) return std::to_string(max_shift);
    return *shift;
}

}  // namespace

void kvpk_parse_page_info(std::string_view text, kvpkPageInfo& info) {
    std::string_view rest = kv_skip_space(text);
    while (!rest.empty()) {
        const KvPair pair = kv_take_pair(rest);
        if (pair.has_value) {
            // A repeated key overwrites its field, so the last value wins.
            if (Field field = field_for(info, pair.key)) set_field(*field, pair.value);
        }
        rest = kv_skip_space(rest);
    }
}

void kvpk_derive_page_info(const kvpkAttr* attrs, kvpkPageInfo& info) {
    // media_type and toner_save are set only under the conditions below, so this clearing is what
    // leaves them empty otherwise.
    info = kvpkPageInfo{};
    auto method = kvpkAttrFind(attrs, "KVModelMethod");
    // Without KVModelMethod both bits are 0; a value of 3 enables media type and toner saving, 2
    // only the latter.
    const long bits = method ? read_decimal(*method) : 0;

    set_field(info.page_name, find_or(attrs, "PageSize", "A4"));
    set_field(info.resolution, find_or(attrs, "Resolution", "600"));
    set_field(info.page_orient, find_or(attrs, "Orientation", "portrait"));
    auto color = kvpkAttrFind(attrs, "KVColorMode");
    // An absent mode or exactly "mono" gives gray; "Mono" gives color, since this comparison heeds
    // case.
    set_field(info.color_mode, !color || *color == "mono" ? "gray" : "color");
    if ((bits & 1) != 0 && input_slot_takes_media(attrs)) {
        if (auto media = kvpkAttrFind(attrs, "MediaType")) set_field(info.media_type, *media);
    }
    if ((bits & 2) != 0) {
        if (auto toner = kvpkAttrFind(attrs, "KVTonerSaving")) set_field(info.toner_save, *toner);
    }
    set_field(info.bind_edge, find_or(attrs, "BindEdge", "Left"));
    set_field(info.bind_edge_shift, bind_edge_shift(attrs));
    auto duplex = kvpkAttrFind(attrs, "Duplex");
    // A value other than these two, such as "DuplexNoTumble", counts as duplex on.
    set_field(info.duplex, !duplex || *duplex == "False" || *duplex == "None" ? "False" : "True");
}
