// SPDX-License-Identifier: Apache-2.0
// kvprinterapp's IPP request reader: the bytes a client sends, scanned for
// their framing and limits (collections nested deeper than the limit, more
// bytes of attributes than the limit) before libcups parses them, then
// parsed as the server does and walked attribute by attribute, collections
// included. The scanner never asks for bytes beyond the end of the
// attribute part (the document follows there); what it lets through,
// libcups parses without reading past that end; nothing nested deeper than
// the limit reaches libcups.
//
// Input: the bytes of one request (attribute part, then any document).
#include <cups/cups.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <span>

#include "fuzz_check.h"
#include "ipp_message_scan.h"

namespace {

struct Memory {
    const uint8_t* data;
    size_t size;
    size_t pos = 0;
};

ssize_t read_memory(void* context, ipp_uchar_t* buffer, size_t size) {
    auto* m = static_cast<Memory*>(context);
    const size_t n = std::min(size, m->size - m->pos);
    std::memcpy(buffer, m->data + m->pos, n);
    m->pos += n;
    return static_cast<ssize_t>(n);
}

// Walks every attribute, into collections, as the server's handlers do.
int walk(ipp_t* ipp, int depth) {
    int count = 0;
    for (ipp_attribute_t* a = ippFirstAttribute(ipp); a != nullptr; a = ippNextAttribute(ipp)) {
        ++count;
        char text[256];
        ippAttributeString(a, text, sizeof text);
        if (ippGetValueTag(a) != IPP_TAG_BEGIN_COLLECTION) continue;
        for (int i = 0; i < ippGetCount(a); ++i) {
            if (ipp_t* member = ippGetCollection(a, i)) {
                FUZZ_CHECK(depth < IppScanLimits{}.max_depth);
                count += walk(member, depth + 1);
            }
        }
    }
    return count;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::span<const uint8_t> bytes(data, size);
    IppScanLimits limits;
    limits.max_bytes = 64 * 1024;  // small enough for the fuzzer to reach
    size_t length = 0;
    const IppScan result = scan_ipp_message(bytes, limits, &length);
    if (result != IppScan::kComplete) return 0;
    FUZZ_CHECK(length >= 9 && length <= size && length <= limits.max_bytes);

    Memory memory{data, length};
    std::unique_ptr<ipp_t, decltype(&ippDelete)> ipp(ippNew(), ippDelete);
    const ipp_state_t state = ippReadIO(&memory, read_memory, 1, nullptr, ipp.get());
    FUZZ_CHECK(memory.pos <= length);
    if (state != IPP_STATE_DATA) return 0;
    // What libcups takes for a whole request ends where the scanner's does.
    FUZZ_CHECK(memory.pos == length);
    walk(ipp.get(), 0);
    return 0;
}
