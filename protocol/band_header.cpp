// SPDX-License-Identifier: Apache-2.0
// Band header text. Every search is bounded by the text; numbers convert
// from a NUL-terminated copy of their own value only.
#include "band_header.h"

#include <climits>
#include <cstdlib>
#include <string>
#include <type_traits>

namespace {

// Converts a value like strtoul / strtol in base 10 and narrows it to the field.
template <auto Field>
void set_unsigned(BandInfo* info, const char* text) {
    using T = std::remove_reference_t<decltype(info->*Field)>;
    // Narrowing drops the high bits: a resolution of "70000" becomes 4464, and "-1" in a 32-bit
    // field becomes 4294967295.
    info->*Field = static_cast<T>(std::strtoul(text, nullptr, 10));
}

template <auto Field>
void set_signed(BandInfo* info, const char* text) {
    using T = std::remove_reference_t<decltype(info->*Field)>;
    // A minus sign survives here, so a negative bandheight or nowBandPos reaches
    // band_raster_bytes, which refuses it.
    info->*Field = static_cast<T>(std::strtol(text, nullptr, 10));
}

template <auto Field>
std::string text_of(const BandInfo& info) {
    return std::to_string(info.*Field);
}

// Ties a key to both its reader and its writer, so the two directions cannot drift apart. Plain
// function pointers let fields of different types share one table.
struct HeaderKey {
    std::string_view name;
    void (*set)(BandInfo*, const char*);
    std::string (*text)(const BandInfo&);
};

// Written and looked up in this order; the order of a text read does not
// matter.
template <auto Field>
constexpr HeaderKey unsigned_key(std::string_view name) {
    return {name, set_unsigned<Field>, text_of<Field>};
}
template <auto Field>
constexpr HeaderKey signed_key(std::string_view name) {
    return {name, set_signed<Field>, text_of<Field>};
}

// find_value takes a key's first occurrence anywhere, so no name here may be contained in another.
constexpr HeaderKey kKeys[] = {
    unsigned_key<&BandInfo::cupsWidth>("cupsWidth"),
    unsigned_key<&BandInfo::cupsHeight>("cupsHeight"),
    unsigned_key<&BandInfo::cupsBytesPerLine>("cupsBytesPerLine"),
    unsigned_key<&BandInfo::resolution>("resolution"),
    unsigned_key<&BandInfo::dstWidth>("dstWidth"),
    unsigned_key<&BandInfo::dstHeight>("dstHeight"),
    unsigned_key<&BandInfo::marginX>("marginX"),
    unsigned_key<&BandInfo::marginY>("marginY"),
    signed_key<&BandInfo::totalBandNum>("totalBandNum"),
    signed_key<&BandInfo::nowBandPos>("nowBandPos"),
    signed_key<&BandInfo::bandheight>("bandheight"),
};

// Absent and without a value are kept apart because parse_band_header leaves the field 0 for the
// first and fails the whole header for the second.
enum class Lookup { kAbsent, kFound, kNoValue };

// The value text of `key`: after the first '=' that follows the key's first
// occurrence, skip ';' and take everything up to the next ';'.
Lookup find_value(std::string_view text, std::string_view key, std::string_view* value) {
    const size_t at = text.find(key);
    if (at == std::string_view::npos) return Lookup::kAbsent;
    const size_t eq = text.find('=', at);
    if (eq == std::string_view::npos) return Lookup::kNoValue;
    // Leading separators are skipped, so "dstWidth=;;600" gives "600".
    const size_t start = text.find_first_not_of(';', eq + 1);
    if (start == std::string_view::npos) return Lookup::kNoValue;
    const size_t end = text.find(';', start);
    *value = text.substr(start, end == std::string_view::npos ? end : end - start);
    return Lookup::kFound;
}

}  // namespace

BandInfo page_band_header(uint32_t width, uint32_t height, int resolution, uint32_t band_height) {
    BandInfo band{};
    band.cupsWidth = width;
    band.cupsHeight = height;
    // Above a width of 1431655765 the product no longer fits 32 bits and is cut; band_raster_bytes
    // repeats it in 64 bits and so refuses such a header.
    band.cupsBytesPerLine = static_cast<uint32_t>(uint64_t{width} * 3);
    band.resolution = static_cast<uint16_t>(resolution);
    band.dstWidth = width;
    band.dstHeight = height;
    // Rounds up so that a shorter last band counts: 1100 lines in bands of 256 give 1355 / 256 =
    // 5, the last with 76 lines. A band_height of 0 would divide by zero. bandheight stays 0,
    // which band_raster_bytes refuses until the caller sets it.
    band.totalBandNum = static_cast<int32_t>((height + band_height - 1) / band_height);
    return band;
}

std::string band_header_text(const BandInfo& info) {
    std::string text;
    for (const HeaderKey& key : kKeys) {
        if (!text.empty()) text += ';';
        text.append(key.name).append("=").append(key.text(info));
    }
    return text;
}

std::optional<BandInfo> parse_band_header(std::string_view payload) {
    // Without a NUL, find returns npos and substr keeps the whole payload.
    const std::string_view text = payload.substr(0, payload.find('\0'));
    BandInfo info{};
    for (const HeaderKey& key : kKeys) {
        std::string_view value;
        const Lookup found = find_value(text, key.name, &value);
        if (found == Lookup::kNoValue) return std::nullopt;
        if (found == Lookup::kFound) key.set(&info, std::string(value).c_str());
    }
    return info;
}

std::optional<int> band_raster_bytes(const BandInfo& info) {
    // Must come before the conversion to unsigned below, where a negative count would turn into a
    // huge one.
    if (info.bandheight <= 0) return std::nullopt;
    if (uint64_t{info.cupsBytesPerLine} < uint64_t{info.cupsWidth} * 3) return std::nullopt;
    // A line of 2481 bytes and 256 lines give 635136. The 64-bit product cannot overflow, so the
    // INT_MAX test sees the true size; the zero test catches a line length of 0, which passes the
    // width check when the width is 0 too.
    const uint64_t bytes = uint64_t(info.bandheight) * info.cupsBytesPerLine;
    if (bytes == 0 || bytes > INT_MAX) return std::nullopt;
    // Also refuses a totalBandNum of 0 or less, since no position from 0 up lies below it.
    if (info.nowBandPos < 0 || info.nowBandPos >= info.totalBandNum) return std::nullopt;
    return static_cast<int>(bytes);
}
