// SPDX-License-Identifier: Apache-2.0
#include "band_route.h"

#include <strings.h>

#include <cstdlib>
#include <cstring>

namespace {

struct ColorModeName {
    const char* name;
    int code;
};

// Compared without regard to case; the first match wins.
constexpr ColorModeName kColorModes[] = {
    {"mono", kColorMono}, {"color", kColorColor}, {"Auto", kColorAuto}};

// The feed direction's code 3 turns the page the same way as 1.
constexpr long kFeedCodeSameAsClockwise = 3;

// An absent parameter comes back as null, which color_mode_code turns into mono and feed_rotation
// into no turn.
const char* value_of(ParamNode* list, const char* name) {
    ParamNode* node = param_find(list, name);
    return node != nullptr ? node->value : nullptr;
}

}  // namespace

int color_mode_code(const char* value) {
    if (value == nullptr) return kColorMono;
    for (const ColorModeName& mode : kColorModes) {
        if (strcasecmp(value, mode.name) == 0) return mode.code;
    }
    return kColorMono;
}

long feed_rotation(const char* page_size, const char* feed_direction) {
    if (page_size == nullptr || feed_direction == nullptr) return 0;
    const char* at = std::strstr(feed_direction, page_size);
    if (at == nullptr) return 0;
    const char* colon = std::strchr(at, ':');
    if (colon == nullptr) return 0;
    // strtol stops at the first non-digit, so page size A5 in "A5:3,A4:0" reads 3 from "3,A4:0"
    // and returns 1; no digits give 0.
    const long code = std::strtol(colon + 1, nullptr, 10);
    // Codes outside 0..3 pass through nonzero, so route_band takes the assembly path, where
    // rotation_mode makes page creation refuse them.
    return code == kFeedCodeSameAsClockwise ? 1 : code;
}

int band_color_code(ParamNode* list) {
    return color_mode_code(value_of(list, "KVColorMode"));
}

// Looked up again for every band, so the list must not change while a page is being collected.
long band_rotation(ParamNode* list) {
    return feed_rotation(value_of(list, "PageSize"), value_of(list, "KVFeedDirection"));
}
