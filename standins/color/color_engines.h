// SPDX-License-Identifier: Apache-2.0
// The engine records behind the colour library's handles. Each starts with a
// tag naming its kind, so a handle of the wrong kind (or a stale one) is
// refused instead of being read as something it is not.
#pragma once

#include <cstdint>
#include <memory>

#include "zutint.h"

namespace zu {

/// Widest line the engines accept, in pixels.
inline constexpr int kMaxLinePixels = 1 << 20;

enum class EngineTag : uint32_t {
    matching = 0x5A554D41,    // "ZUMA"
    conversion = 0x5A55434F,  // "ZUCO"
    halftone = 0x5A554854,    // "ZUHT"
    released = 0,
};

struct MatchingEngine {
    static constexpr EngineTag kTag = EngineTag::matching;
    EngineTag tag = kTag;
    uint16_t components = 0;
    MatchingRecord records[3] = {};
};

struct ConversionEngine {
    static constexpr EngineTag kTag = EngineTag::conversion;
    EngineTag tag = kTag;
    int mode_flags = 0;
    int halftone_flags = 0;
};

struct HalftoneEngine {
    static constexpr EngineTag kTag = EngineTag::halftone;
    EngineTag tag = kTag;
    size_t width = 0;         // pixels per line
    size_t plane_stride = 0;  // bytes between planes of a converted line
    unsigned bits = 1;        // per output pixel
    bool mono = false;        // the converted line has one plane
};

/// The engine behind `handle` when it is one of kind E, else null.
template <typename E>
E* engine_cast(void* handle) {
    auto* e = static_cast<E*>(handle);
    return e && e->tag == E::kTag ? e : nullptr;
}

/// Releases an engine of kind E; false (nothing released) for a null handle
/// or one of another kind.
template <typename E>
bool release_engine(void* handle) {
    std::unique_ptr<E> e(engine_cast<E>(handle));
    if (!e) return false;
    e->tag = EngineTag::released;
    return true;
}

/// Bytes per plane of a converted line: `width` rounded up to 16.
inline size_t converted_plane_bytes(size_t width) {
    return (width + 15) / 16 * 16;
}

}  // namespace zu
