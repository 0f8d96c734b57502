// SPDX-License-Identifier: Apache-2.0
#include "color_buffers.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>

namespace {

// Enough for the stage buffers of one band plus the encoder's companions.
constexpr size_t kSlots = 8;
// Smaller buffers come from the heap cheaply and are not cached.
constexpr uint64_t kMinCachedBytes = 128 * 1024;

struct Block {
    unsigned char* data = nullptr;
    uint64_t capacity = 0;
    bool in_use = false;
};

std::array<Block, kSlots> g_blocks;

// The memory of the current BandBufferLoan, empty when there is none.
uintptr_t g_lent_begin = 0;
uintptr_t g_lent_end = 0;

bool lent(const unsigned char* p) {
    const auto at = reinterpret_cast<uintptr_t>(p);
    return at >= g_lent_begin && at < g_lent_end;
}

// The free cached block that fits `bytes` most tightly without being more
// than twice as large, or null.
Block* best_fit(uint64_t bytes) {
    Block* best = nullptr;
    for (Block& b : g_blocks) {
        if (!b.data || b.in_use || b.capacity < bytes || b.capacity / 2 > bytes) continue;
        if (!best || b.capacity < best->capacity) best = &b;
    }
    return best;
}

// A slot for a new block: an empty one, else the smallest free one (whose
// block is dropped), else null when every cached block is handed out.
Block* slot_for_new() {
    Block* victim = nullptr;
    for (Block& b : g_blocks) {
        if (!b.data) return &b;
        if (!b.in_use && (!victim || b.capacity < victim->capacity)) victim = &b;
    }
    if (victim) {
        std::free(victim->data);
        *victim = Block{};
    }
    return victim;
}

// A block of `bytes` bytes; `fresh` tells whether it is newly zero-filled.
unsigned char* take(uint64_t bytes, bool& fresh) {
    fresh = false;
    if (bytes == 0 || bytes > kMaxBandBufferBytes) return nullptr;
    if (bytes >= kMinCachedBytes) {
        if (Block* cached = best_fit(bytes)) {
            cached->in_use = true;
            return cached->data;
        }
    }
    // calloc leaves a block fresh from the kernel untouched: its pages are
    // faulted in only where the caller writes.
    auto* data = static_cast<unsigned char*>(std::calloc(bytes, 1));
    if (data == nullptr) return nullptr;
    fresh = true;
    if (bytes < kMinCachedBytes) return data;
    if (Block* b = slot_for_new()) *b = Block{data, bytes, true};
    return data;
}

}  // namespace

unsigned char* band_buffer_cleared(uint64_t bytes, uint64_t clear_bytes) {
    bool fresh = false;
    unsigned char* data = take(bytes, fresh);
    if (data != nullptr && !fresh) std::memset(data, 0, std::min(bytes, clear_bytes));
    return data;
}

unsigned char* band_buffer_filled(uint64_t bytes, unsigned char fill) {
    bool fresh = false;
    unsigned char* data = take(bytes, fresh);
    if (data != nullptr && (fill != 0 || !fresh)) std::memset(data, fill, bytes);
    return data;
}

BandBufferLoan::BandBufferLoan(const unsigned char* data, uint64_t bytes) {
    g_lent_begin = reinterpret_cast<uintptr_t>(data);
    g_lent_end = g_lent_begin + bytes;
}

BandBufferLoan::~BandBufferLoan() {
    g_lent_begin = g_lent_end = 0;
}

void band_buffer_release(unsigned char* buffer) {
    if (buffer == nullptr || lent(buffer)) return;
    for (Block& b : g_blocks) {
        if (b.data == buffer) {
            b.in_use = false;
            return;
        }
    }
    std::free(buffer);
}

void band_buffers_trim() {
    for (Block& b : g_blocks) {
        if (b.data && !b.in_use) {
            std::free(b.data);
            b = Block{};
        }
    }
}
