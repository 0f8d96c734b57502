// SPDX-License-Identifier: Apache-2.0
#include "color_params.h"

#include <strings.h>

#include <climits>
#include <cstdlib>
#include <cstring>

// A missing node and a node with a null value look the same here; a caller that must tell them
// apart asks param_find.
const char* param_value(ParamNode* list, const char* name) {
    const ParamNode* node = param_find(list, name);
    return node ? node->value : nullptr;
}

int base10_int(const char* text) {
    if (text == nullptr) return 0;
    // strtol saturates at the limits of long, so an overflowing number still ends up clamped.
    const long v = std::strtol(text, nullptr, 10);
    if (v > INT_MAX) return INT_MAX;
    if (v < INT_MIN) return INT_MIN;
    return static_cast<int>(v);
}

int param_int(ParamNode* list, const char* name, int absent) {
    // A parameter that is present with a null value gives 0, not `absent`.
    if (param_find(list, name) == nullptr) return absent;
    return base10_int(param_value(list, name));
}

bool starts_with_nocase(const char* text, const char* prefix) {
    return text != nullptr && strncasecmp(text, prefix, std::strlen(prefix)) == 0;
}

bool equals_nocase(const char* text, const char* other) {
    return text != nullptr && strcasecmp(text, other) == 0;
}
