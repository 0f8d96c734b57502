// SPDX-License-Identifier: Apache-2.0
// Packet buffer: bounds are checked in 64-bit arithmetic so that no cursor or
// length, however it was set, lets a put or get touch a byte outside the array.
#include "packet_buffer.h"

#include <cstdlib>
#include <cstring>

namespace {

// True when `n` bytes starting at the cursor lie inside the array.
bool fits(const PacketBuffer* pb, int64_t n) {
    if (pb == nullptr || pb->data == nullptr || n < 0 || pb->pos < 0) return false;
    return static_cast<int64_t>(pb->pos) <= static_cast<int64_t>(pb->capacity) - n;
}

// Stores the low `width` bytes of `value` at the cursor in the buffer's order.
void store(PacketBuffer* pb, uint32_t value, int width) {
    unsigned char* out = pb->data + pb->pos;
    for (int i = 0; i < width; ++i) {
        const int shift = pb->big_endian ? 8 * (width - 1 - i) : 8 * i;
        out[i] = static_cast<unsigned char>(value >> shift);
    }
    pb->pos += width;
}

// Reads `width` bytes at the cursor in the buffer's order.
uint32_t load(PacketBuffer* pb, int width) {
    const unsigned char* in = pb->data + pb->pos;
    uint32_t value = 0;
    for (int i = 0; i < width; ++i) {
        const int shift = pb->big_endian ? 8 * (width - 1 - i) : 8 * i;
        value |= static_cast<uint32_t>(in[i]) << shift;
    }
    pb->pos += width;
    return value;
}

}  // namespace

PacketBuffer* pb_new(int capacity, int big_endian) {
    if (capacity < 0) return nullptr;
    auto* pb = static_cast<PacketBuffer*>(std::calloc(1, sizeof(PacketBuffer)));
    if (pb == nullptr) return nullptr;
    // calloc(0) may legally return null; one spare byte keeps "no memory" distinct.
    pb->data = static_cast<unsigned char*>(std::calloc(static_cast<size_t>(capacity) + 1, 1));
    if (pb->data == nullptr) {
        std::free(pb);
        return nullptr;
    }
    pb->capacity = capacity;
    pb->high_half = 0;
    pb->big_endian = big_endian != 0 ? 1 : 0;
    pb->pos = 0;
    return pb;
}

void pb_free(PacketBuffer* pb) {
    if (pb == nullptr) return;
    std::free(pb->data);
    std::free(pb);
}

unsigned char* pb_data(PacketBuffer* pb) {
    return pb != nullptr ? pb->data : nullptr;
}

int pb_get_pos(const PacketBuffer* pb) {
    return pb != nullptr ? pb->pos : -1;
}

int pb_set_pos(PacketBuffer* pb, int pos) {
    if (pb == nullptr) return -1;
    pb->pos = pos;
    return pos;
}

int pb_capacity(const PacketBuffer* pb) {
    return pb != nullptr ? pb->capacity : -1;
}

int pb_put8(PacketBuffer* pb, int value) {
    if (!fits(pb, 1)) return -1;
    store(pb, static_cast<uint32_t>(value), 1);
    return 1;
}

int pb_put16(PacketBuffer* pb, uint16_t value) {
    if (!fits(pb, 2)) return -1;
    store(pb, value, 2);
    return 2;
}

int pb_put32(PacketBuffer* pb, int64_t value) {
    if (!fits(pb, 4)) return -1;
    const auto bits = static_cast<uint64_t>(value);
    store(pb, static_cast<uint32_t>(pb->high_half ? bits >> 32 : bits), 4);
    return 4;
}

int pb_put32_int(PacketBuffer* pb, int value) {
    return pb_put32(pb, static_cast<int64_t>(value));
}

int pb_put_bytes(PacketBuffer* pb, const void* src, int length) {
    if (!fits(pb, length) || (length > 0 && src == nullptr)) return -1;
    if (length > 0) std::memcpy(pb->data + pb->pos, src, static_cast<size_t>(length));
    pb->pos += length;
    return length;
}

int pb_get8(PacketBuffer* pb, uint8_t* out) {
    if (!fits(pb, 1) || out == nullptr) return -1;
    *out = static_cast<uint8_t>(load(pb, 1));
    return 1;
}

int pb_get16(PacketBuffer* pb, int16_t* out) {
    if (!fits(pb, 2) || out == nullptr) return -1;
    *out = static_cast<int16_t>(load(pb, 2));
    return 2;
}

int pb_get32(PacketBuffer* pb, int64_t* out) {
    if (!fits(pb, 4) || out == nullptr) return -1;
    *out = static_cast<int32_t>(load(pb, 4));
    return 4;
}

int pb_get32_int(PacketBuffer* pb, int* out) {
    if (out == nullptr) return -1;
    int64_t value = 0;
    const int result = pb_get32(pb, &value);
    if (result != -1) *out = static_cast<int>(static_cast<uint32_t>(value));
    return result;
}

int pb_get_bytes(PacketBuffer* pb, void* dst, int length) {
    if (!fits(pb, length) || (length > 0 && dst == nullptr)) return -1;
    if (length > 0) std::memcpy(dst, pb->data + pb->pos, static_cast<size_t>(length));
    pb->pos += length;
    return length;
}
