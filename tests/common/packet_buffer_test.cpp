// SPDX-License-Identifier: Apache-2.0
// Packet buffer: byte orders, the one shared cursor, and out-of-range calls
// that must leave cursor, array and output untouched.
#include "packet_buffer.h"

#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <string>
#include <vector>

namespace {

// Calls the packet buffer's C interface directly and compares return values, cursor and raw bytes.
// Buffers come from make and belong to a PbPtr, whose deleter hands them to pb_free. Puts and gets
// move the same cursor, so a test that reads back what it wrote must first rewind with pb_set_pos.
// A successful call returns the number of bytes it moved and a refused one -1, so decoded values
// come back through an output pointer.
struct PbDeleter {
    void operator()(PacketBuffer* pb) const { pb_free(pb); }
};
using PbPtr = std::unique_ptr<PacketBuffer, PbDeleter>;

// A null from pb_new gives an empty PbPtr, for which unique_ptr does not call the deleter.
PbPtr make(int capacity, int big_endian = 0) {
    return PbPtr(pb_new(capacity, big_endian));
}

// The copy covers the full capacity wherever the cursor stands. pb must not be null: pb_data would
// give null and pb_capacity -1, which form no valid range.
std::vector<unsigned char> bytes(PacketBuffer* pb) {
    return {pb_data(pb), pb_data(pb) + pb_capacity(pb)};
}

TEST(PacketBuffer, NewIsZeroFilledWithCursorAtStart) {
    auto pb = make(8, 7);
    ASSERT_TRUE(pb);
    EXPECT_EQ(pb_capacity(pb.get()), 8);
    EXPECT_EQ(pb_get_pos(pb.get()), 0);
    EXPECT_EQ(pb->big_endian, 1);
    EXPECT_EQ(pb->high_half, 0);
    EXPECT_EQ(bytes(pb.get()), std::vector<unsigned char>(8, 0));
    // A negative capacity gives no buffer, while 0 gives a real one with no room in it.
    EXPECT_EQ(pb_new(-1, 0), nullptr);
    auto empty = make(0);
    ASSERT_TRUE(empty);
    EXPECT_EQ(pb_capacity(empty.get()), 0);
}

TEST(PacketBuffer, NullBufferAccessors) {
    pb_free(nullptr);
    EXPECT_EQ(pb_data(nullptr), nullptr);
    EXPECT_EQ(pb_get_pos(nullptr), -1);
    EXPECT_EQ(pb_set_pos(nullptr, 0), -1);
    EXPECT_EQ(pb_capacity(nullptr), -1);
}

TEST(PacketBuffer, ByteOrders) {
    struct Case {
        int big_endian;
        std::vector<unsigned char> want;
    };
    // Ten bytes are just enough for the 2 + 4 + 4 written. 0x0102 is stored as 02 01 in the first
    // case and as 01 02 in the second.
    for (const Case& c : {Case{0, {0x02, 0x01, 0x44, 0x33, 0x22, 0x11, 0x44, 0x33, 0x22, 0x11}},
                          Case{1, {0x01, 0x02, 0x11, 0x22, 0x33, 0x44, 0x11, 0x22, 0x33, 0x44}}}) {
        SCOPED_TRACE(c.big_endian);
        auto pb = make(10, c.big_endian);
        EXPECT_EQ(pb_put16(pb.get(), 0x0102), 2);
        EXPECT_EQ(pb_put32(pb.get(), 0x11223344), 4);
        EXPECT_EQ(pb_put32_int(pb.get(), 0x11223344), 4);
        EXPECT_EQ(pb_get_pos(pb.get()), 10);
        EXPECT_EQ(bytes(pb.get()), c.want);

        // Decoding the same bytes gives the values back.
        pb_set_pos(pb.get(), 0);
        int16_t v16 = 0;
        int64_t v32 = 0;
        int vint = 0;
        EXPECT_EQ(pb_get16(pb.get(), &v16), 2);
        EXPECT_EQ(pb_get32(pb.get(), &v32), 4);
        EXPECT_EQ(pb_get32_int(pb.get(), &vint), 4);
        EXPECT_EQ(v16, 0x0102);
        EXPECT_EQ(v32, 0x11223344);
        EXPECT_EQ(vint, 0x11223344);
    }
}

TEST(PacketBuffer, CommandHeaderDecodesAndThirdGetFails) {
    auto pb = make(4);
    const unsigned char header[] = {0x01, 0x00, 0x05, 0x00};
    // Filling the array through pb_data leaves the cursor at 0, so the gets start at the header:
    // 01 00 reads as 1 and 05 00 as 5, low byte first.
    std::copy(std::begin(header), std::end(header), pb_data(pb.get()));
    int16_t v = 0;
    EXPECT_EQ(pb_get16(pb.get(), &v), 2);
    EXPECT_EQ(v, 1);
    EXPECT_EQ(pb_get16(pb.get(), &v), 2);
    EXPECT_EQ(v, 5);
    // A value the header does not hold, so a write by the failing get would show.
    v = 77;
    EXPECT_EQ(pb_get16(pb.get(), &v), -1);
    EXPECT_EQ(v, 77);
    EXPECT_EQ(pb_get_pos(pb.get()), 4);
}

TEST(PacketBuffer, SignsAndHighHalf) {
    auto pb = make(12);
    // Read low byte first, FF FF FF FF is -1 and FE FF FF FF is 0xFFFFFFFE, or -2.
    const unsigned char ff[] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0xFF, 0xFF};
    std::copy(std::begin(ff), std::end(ff), pb_data(pb.get()));
    int64_t v = 0;
    EXPECT_EQ(pb_get32(pb.get(), &v), 4);  // the value -1 is not a failure
    EXPECT_EQ(v, -1);
    int vi = 0;
    EXPECT_EQ(pb_get32_int(pb.get(), &vi), 4);
    EXPECT_EQ(vi, -2);
    int16_t v16 = 0;
    pb_set_pos(pb.get(), 0);
    EXPECT_EQ(pb_get16(pb.get(), &v16), 2);
    EXPECT_EQ(v16, -1);

    pb_set_pos(pb.get(), 8);
    // With high_half set, pb_put32 writes the upper 32 bits of its 64-bit argument: 0x0A0B0C0D
    // goes out as 0D 0C 0B 0A and 0x11223344 is dropped.
    pb->high_half = 1;
    EXPECT_EQ(pb_put32(pb.get(), 0x0A0B0C0D11223344LL), 4);
    const auto all = bytes(pb.get());
    EXPECT_EQ(std::vector<unsigned char>(all.begin() + 8, all.end()),
              (std::vector<unsigned char>{0x0D, 0x0C, 0x0B, 0x0A}));
}

TEST(PacketBuffer, ByteRunsAndZeroLengthAtEnd) {
    auto pb = make(6);
    EXPECT_EQ(pb_put_bytes(pb.get(), "abcdef", 6), 6);
    // With the cursor at 6 of 6 a run of zero bytes still succeeds, and the get then accepts a
    // null output.
    EXPECT_EQ(pb_put_bytes(pb.get(), "x", 0), 0);
    EXPECT_EQ(pb_get_bytes(pb.get(), nullptr, 0), 0);
    EXPECT_EQ(pb_get_pos(pb.get()), 6);
    pb_set_pos(pb.get(), 2);
    char out[5] = "....";
    EXPECT_EQ(pb_get_bytes(pb.get(), out, 4), 4);
    EXPECT_EQ(std::string(out, 4), "cdef");
}

// Every out-of-range call: -1, and neither the cursor, the array nor the output
// changes. Covers cursors set outside the array and negative lengths.
TEST(PacketBuffer, OutOfRangeChangesNothing) {
    struct Case {
        const char* name;
        int capacity;
        int pos;
        // Among the gets, 4 is get8, 5 get16, 6 get32_int, 7 get32 and 8 get_bytes. The length
        // counts only for 3 and 8.
        int op;  // 0 put8, 1 put16, 2 put32, 3 put_bytes(len), 4..8 the gets
        int length;
    };
    // put32 at 3 would end at 7 of 6. A zero-length get is refused at 7, where the cursor itself
    // is outside, though it succeeds at the very end. 1 + INT_MAX does not fit in an int, so a
    // bound check cannot simply add cursor and length.
    const Case cases[] = {
        {"put32 at 3 of 6", 6, 3, 2, 0},
        {"get32 at 3 of 6", 6, 3, 7, 0},
        {"put8 at end", 6, 6, 0, 0},
        {"get8 at end", 6, 6, 4, 0},
        {"put16 one short", 6, 5, 1, 0},
        {"get16 one short", 6, 5, 5, 0},
        {"put_bytes one too many", 6, 2, 3, 5},
        {"get_bytes one too many", 6, 2, 8, 5},
        {"capacity 0 put8", 0, 0, 0, 0},
        {"capacity 0 get8", 0, 0, 4, 0},
        {"capacity 0 put_bytes 1", 0, 0, 3, 1},
        {"negative cursor put8", 6, -1, 0, 0},
        {"negative cursor get32", 6, -4, 7, 0},
        {"very negative cursor put_bytes", 6, INT_MIN, 3, 2},
        {"cursor past end put16", 6, 100, 1, 0},
        {"cursor past end get_bytes 0", 6, 7, 8, 0},
        {"negative length put", 6, 2, 3, -1},
        {"negative length get", 6, 2, 8, -1},
        {"INT_MIN length put", 6, 0, 3, INT_MIN},
        {"huge length get", 6, 1, 8, INT_MAX},
        {"get32_int at 3 of 6", 6, 3, 6, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto pb = make(c.capacity);
        // The array holds 1, 2, 3 and so on, none of which the puts below would write, so a stray
        // write shows.
        for (int i = 0; i < c.capacity; ++i)
            pb_data(pb.get())[i] = static_cast<unsigned char>(i + 1);
        const auto before = bytes(pb.get());
        pb_set_pos(pb.get(), c.pos);
        unsigned char src[16] = {0xEE};
        unsigned char dst[16];
        std::fill(std::begin(dst), std::end(dst), 0x5A);
        uint8_t o8 = 0x5A;
        int16_t o16 = 0x5A;
        int64_t o64 = 0x5A;
        int oint = 0x5A;
        int r = 0;
        switch (c.op) {
            case 0:
                r = pb_put8(pb.get(), 0xEE);
                break;
            case 1:
                r = pb_put16(pb.get(), 0xEEEE);
                break;
            case 2:
                r = pb_put32(pb.get(), 0xEEEEEEEE);
                break;
            case 3:
                r = pb_put_bytes(pb.get(), src, c.length);
                break;
            case 4:
                r = pb_get8(pb.get(), &o8);
                break;
            case 5:
                r = pb_get16(pb.get(), &o16);
                break;
            case 6:
                r = pb_get32_int(pb.get(), &oint);
                break;
            case 7:
                r = pb_get32(pb.get(), &o64);
                break;
            case 8:
                r = pb_get_bytes(pb.get(), dst, c.length);
                break;
        }
        EXPECT_EQ(r, -1);
        EXPECT_EQ(pb_get_pos(pb.get()), c.pos);
        EXPECT_EQ(bytes(pb.get()), before);
        EXPECT_EQ(o8, 0x5A);
        EXPECT_EQ(o16, 0x5A);
        EXPECT_EQ(o64, 0x5A);
        EXPECT_EQ(oint, 0x5A);
        EXPECT_EQ(dst[0], 0x5A);
    }
}

TEST(PacketBuffer, Put16FitsWherePut32DoesNot) {
    auto pb = make(6);
    // Three bytes are left: too few for 4, enough for 2 + 1. The refused put32 keeps the cursor at
    // 3, so put16 fills 3 and 4 and put8 the last byte.
    pb_set_pos(pb.get(), 3);
    EXPECT_EQ(pb_put32(pb.get(), 1), -1);
    EXPECT_EQ(pb_put16(pb.get(), 0xBEEF), 2);
    EXPECT_EQ(pb_get_pos(pb.get()), 5);
    EXPECT_EQ(pb_put8(pb.get(), 0x1FF), 1);  // low 8 bits only
    EXPECT_EQ(pb_data(pb.get())[5], 0xFF);
}

}  // namespace
