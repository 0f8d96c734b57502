// SPDX-License-Identifier: Apache-2.0
#include "render_limits.h"

#include <charconv>
#include <cstdlib>
#include <string_view>

namespace {

// `name`'s value when it is a whole number in range; `fallback` otherwise.
uint64_t limit_from(const char* name, uint64_t fallback, std::string* ignored) {
    const char* text = std::getenv(name);
    if (text == nullptr) return fallback;
    const std::string_view value(text);
    uint64_t number = 0;
    const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), number);
    // from_chars stops at the first character that is no digit, so "300s" parses as 300 but ends
    // early and is refused; empty text, "-5" and "0" are refused too.
    if (ec == std::errc() && end == value.data() + value.size() && number >= 1 &&
        number <= kMaxRenderLimit) {
        return number;
    }
    // Names are appended to what the string already holds, so two bad variables read
    // "KV_RENDER_CPU_SECONDS, KV_RENDER_MEMORY_MB". Braced initialization runs left to right,
    // which fixes that order.
    if (!ignored->empty()) *ignored += ", ";
    *ignored += name;
    return fallback;
}

}  // namespace

RenderLimits default_render_limits() {
    return RenderLimits{KV_RENDER_CPU_SECONDS, KV_RENDER_MEMORY_MB};
}

RenderLimits render_limits_from_env(std::string* ignored) {
    const RenderLimits defaults = default_render_limits();
    return RenderLimits{limit_from("KV_RENDER_CPU_SECONDS", defaults.cpu_seconds, ignored),
                        limit_from("KV_RENDER_MEMORY_MB", defaults.memory_mib, ignored)};
}
