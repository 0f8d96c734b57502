// SPDX-License-Identifier: Apache-2.0
// Fixed-capacity byte array with one cursor shared by puts and gets, used to
// build and take apart the binary packets of both command channels.
//
// Contract: pb_new hands out a buffer that the caller releases with pb_free.
// Puts and gets move `pos` forward by the bytes moved and return that count;
// an out-of-range call (including a cursor set outside the array or a negative
// length) returns -1 and changes neither the cursor, the array nor the
// caller's output. Integers are encoded byte by byte, so alignment never
// matters. Both programs use little-endian buffers.
#pragma once

#include <cstdint>

struct PacketBuffer {
    unsigned char* data;  // capacity bytes, zero-filled at creation, owned
    int32_t capacity;     // fixed at creation
    uint8_t high_half;    // when set, pb_put32 stores the upper 32 bits
    uint8_t big_endian;   // byte order, fixed at creation
    int32_t pos;          // the one cursor
};

/// New zero-filled buffer; null for a negative capacity or no memory.
PacketBuffer* pb_new(int capacity, int big_endian);
/// Releases the array, then the record; null is ignored.
void pb_free(PacketBuffer* pb);
/// The array, or null for a null buffer.
unsigned char* pb_data(PacketBuffer* pb);
/// The cursor, or -1 for a null buffer.
int pb_get_pos(const PacketBuffer* pb);
/// Stores the cursor unchecked and returns it; -1 for a null buffer.
int pb_set_pos(PacketBuffer* pb, int pos);
/// The capacity, or -1 for a null buffer.
int pb_capacity(const PacketBuffer* pb);

int pb_put8(PacketBuffer* pb, int value);
int pb_put16(PacketBuffer* pb, uint16_t value);
int pb_put32(PacketBuffer* pb, int64_t value);
int pb_put32_int(PacketBuffer* pb, int value);
int pb_put_bytes(PacketBuffer* pb, const void* src, int length);

int pb_get8(PacketBuffer* pb, uint8_t* out);
int pb_get16(PacketBuffer* pb, int16_t* out);
int pb_get32(PacketBuffer* pb, int64_t* out);
int pb_get32_int(PacketBuffer* pb, int* out);
int pb_get_bytes(PacketBuffer* pb, void* dst, int length);
