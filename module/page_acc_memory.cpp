// SPDX-License-Identifier: Apache-2.0
// One kept page buffer; a second page alive at the same time gets its own.
#include "page_acc_memory.h"

#include <sys/mman.h>

#include <cstdlib>
#include <memory>

namespace {

// Huge pages make the first touch of a new buffer much cheaper where the
// kernel offers them on request.
constexpr uint64_t kHugePage = uint64_t{2} << 20;

struct FreeDeleter {
    void operator()(unsigned char* p) const { std::free(p); }
};
using Memory = std::unique_ptr<unsigned char, FreeDeleter>;

struct KeptBuffer {
    Memory data;
    uint64_t capacity = 0;
    bool lent = false;
};

KeptBuffer& kept() {
    static KeptBuffer buffer;
    return buffer;
}

// Rounds up to whole huge pages; false when that overflows.
bool round_up(uint64_t bytes, uint64_t* rounded) {
    if (bytes > UINT64_MAX - (kHugePage - 1)) return false;
    *rounded = (bytes + kHugePage - 1) / kHugePage * kHugePage;
    return true;
}

Memory allocate(uint64_t bytes, uint64_t* capacity) {
    uint64_t rounded = 0;
    if (bytes == 0 || !round_up(bytes, &rounded) || rounded > SIZE_MAX) return nullptr;
    Memory memory(static_cast<unsigned char*>(std::aligned_alloc(kHugePage, rounded)));
    if (memory) {
        madvise(memory.get(), rounded, MADV_HUGEPAGE);  // a hint; failure changes nothing
        *capacity = rounded;
    }
    return memory;
}

}  // namespace

unsigned char* page_memory_acquire(uint64_t bytes) {
    KeptBuffer& buffer = kept();
    uint64_t capacity = 0;
    if (buffer.lent) return allocate(bytes, &capacity).release();
    if (buffer.capacity < bytes || !buffer.data) {
        buffer.data.reset();
        buffer.capacity = 0;
        buffer.data = allocate(bytes, &capacity);
        if (!buffer.data) return nullptr;
        buffer.capacity = capacity;
    }
    buffer.lent = true;
    return buffer.data.get();
}

void page_memory_release(unsigned char* memory) {
    if (memory == nullptr) return;
    KeptBuffer& buffer = kept();
    if (memory == buffer.data.get()) {
        buffer.lent = false;
    } else {
        std::free(memory);
    }
}

void page_memory_trim() {
    KeptBuffer& buffer = kept();
    if (buffer.lent) return;
    buffer.data.reset();
    buffer.capacity = 0;
}
