// SPDX-License-Identifier: Apache-2.0
// Packet buffer operation sequences. The input picks a capacity and byte order,
// then a list of operations with their arguments. Each result is checked
// against the buffer's promise: a put or get moves exactly the bytes it
// reports and the cursor with them; a refused call (-1) changes neither the
// cursor, the array nor the caller's output. A shadow copy of the array
// checks that gets return what puts stored, in the buffer's byte order.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz_check.h"
#include "packet_buffer.h"

namespace {

struct Reader {
    const uint8_t* data;
    size_t size;
    size_t at = 0;
    bool more() const { return at < size; }
    uint8_t byte() { return at < size ? data[at++] : 0; }
    uint32_t u32() {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i) v |= uint32_t{byte()} << (8 * i);
        return v;
    }
};

struct Fixture {
    PacketBuffer* pb;
    std::vector<unsigned char> shadow;  // what the array must hold
    bool big_endian;
};

// The array equals its shadow (memcmp must not see the null of an empty vector).
bool array_matches(Fixture& f) {
    return f.shadow.empty() || std::memcmp(f.shadow.data(), pb_data(f.pb), f.shadow.size()) == 0;
}

// Bytes of `value` (its low `width` bytes) in the buffer's byte order.
std::vector<unsigned char> encode(uint64_t value, int width, bool big_endian) {
    std::vector<unsigned char> out(static_cast<size_t>(width));
    for (int i = 0; i < width; ++i) {
        const auto b = static_cast<unsigned char>(value >> (8 * i));
        out[static_cast<size_t>(big_endian ? width - 1 - i : i)] = b;
    }
    return out;
}

// Checks one put of `expected` bytes that reported `moved` from cursor `pos`.
void check_put(Fixture& f, int pos, int moved, const std::vector<unsigned char>& expected) {
    const int width = static_cast<int>(expected.size());
    if (moved == -1) {
        FUZZ_CHECK(pb_get_pos(f.pb) == pos);
    } else {
        FUZZ_CHECK(moved == width && pos >= 0 && pos + width <= f.pb->capacity);
        FUZZ_CHECK(pb_get_pos(f.pb) == pos + width);
        std::copy(expected.begin(), expected.end(), f.shadow.begin() + pos);
    }
    FUZZ_CHECK(array_matches(f));
}

// Checks one get of `width` bytes that reported `moved` and gave `out` bytes.
void check_get(Fixture& f, int pos, int moved, int width, const void* out, const void* before,
               size_t out_size) {
    if (moved == -1) {
        FUZZ_CHECK(pb_get_pos(f.pb) == pos);
        FUZZ_CHECK(std::memcmp(out, before, out_size) == 0);
    } else {
        FUZZ_CHECK(moved == width && pos >= 0 && pos + width <= f.pb->capacity);
        FUZZ_CHECK(pb_get_pos(f.pb) == pos + width);
    }
    FUZZ_CHECK(array_matches(f));
}

// The value a get of `width` bytes at `pos` must return, from the shadow.
uint64_t shadow_value(const Fixture& f, int pos, int width) {
    uint64_t v = 0;
    for (int i = 0; i < width; ++i) {
        const size_t at = static_cast<size_t>(pos + (f.big_endian ? width - 1 - i : i));
        v |= uint64_t{f.shadow[at]} << (8 * i);
    }
    return v;
}

void put_op(Fixture& f, Reader& in, uint8_t op) {
    const int pos = pb_get_pos(f.pb);
    const uint32_t arg = in.u32();
    switch (op) {
        case 0:
            check_put(f, pos, pb_put8(f.pb, static_cast<int>(arg)), encode(arg, 1, f.big_endian));
            break;
        case 1:
            check_put(f, pos, pb_put16(f.pb, static_cast<uint16_t>(arg)),
                      encode(arg, 2, f.big_endian));
            break;
        case 2: {
            // Without the high-half flag the low 32 bits are stored.
            const int64_t value = static_cast<int64_t>(uint64_t{in.u32()} << 32 | arg);
            const uint64_t stored = f.pb->high_half ? static_cast<uint64_t>(value) >> 32 : arg;
            check_put(f, pos, pb_put32(f.pb, value), encode(stored, 4, f.big_endian));
            break;
        }
        case 3: {
            // Widened with its sign, then as pb_put32: the high half is 0 or all ones.
            const auto wide = static_cast<uint64_t>(int64_t{static_cast<int32_t>(arg)});
            const uint64_t stored = f.pb->high_half ? wide >> 32 : arg;
            check_put(f, pos, pb_put32_int(f.pb, static_cast<int>(arg)),
                      encode(stored, 4, f.big_endian));
            break;
        }
        default: {
            const int length = static_cast<int>(static_cast<int16_t>(arg));
            std::vector<unsigned char> src(length > 0 ? static_cast<size_t>(length) : 0);
            for (size_t i = 0; i < src.size(); ++i) src[i] = static_cast<unsigned char>(i * 7 + 1);
            check_put(f, pos, pb_put_bytes(f.pb, src.data(), length), src);
            break;
        }
    }
}

void get_op(Fixture& f, Reader& in, uint8_t op) {
    const int pos = pb_get_pos(f.pb);
    switch (op) {
        case 0: {
            uint8_t out = 0x5a;
            const uint8_t before = out;
            const int moved = pb_get8(f.pb, &out);
            check_get(f, pos, moved, 1, &out, &before, sizeof out);
            if (moved == 1) FUZZ_CHECK(out == shadow_value(f, pos, 1));
            break;
        }
        case 1: {
            int16_t out = 0x5a5a;
            const int16_t before = out;
            const int moved = pb_get16(f.pb, &out);
            check_get(f, pos, moved, 2, &out, &before, sizeof out);
            if (moved == 2) FUZZ_CHECK(static_cast<uint16_t>(out) == shadow_value(f, pos, 2));
            break;
        }
        case 2: {
            int64_t out = 0x5a5a5a5a5a;
            const int64_t before = out;
            const int moved = pb_get32(f.pb, &out);
            check_get(f, pos, moved, 4, &out, &before, sizeof out);
            if (moved == 4) FUZZ_CHECK(static_cast<uint32_t>(out) == shadow_value(f, pos, 4));
            break;
        }
        case 3: {
            int out = 0x5a5a;
            const int before = out;
            const int moved = pb_get32_int(f.pb, &out);
            check_get(f, pos, moved, 4, &out, &before, sizeof out);
            if (moved == 4) FUZZ_CHECK(static_cast<uint32_t>(out) == shadow_value(f, pos, 4));
            break;
        }
        default: {
            const int length = static_cast<int16_t>(in.u32());
            const size_t room = length > 0 ? static_cast<size_t>(length) : 0;
            std::vector<unsigned char> out(room + 1, 0xa5), before(out);
            const int moved = pb_get_bytes(f.pb, out.data(), length);
            check_get(f, pos, moved, length, out.data(), before.data(), out.size());
            if (moved > 0) {
                FUZZ_CHECK(std::equal(out.begin(), out.begin() + moved, f.shadow.begin() + pos));
                FUZZ_CHECK(out[room] == 0xa5);  // nothing written past the asked length
            }
            break;
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Reader in{data, size};
    if (size < 2) return 0;
    const int capacity = in.byte() % 64;
    const bool big_endian = (in.byte() & 1) != 0;
    PacketBuffer* pb = pb_new(capacity, big_endian ? 1 : 0);
    FUZZ_CHECK(pb != nullptr);
    Fixture f{pb, std::vector<unsigned char>(static_cast<size_t>(capacity), 0), big_endian};
    FUZZ_CHECK(pb_capacity(pb) == capacity && pb_get_pos(pb) == 0);
    while (in.more()) {
        const uint8_t op = in.byte();
        switch (op >> 5) {
            case 0:
            case 1:
            case 2:
                put_op(f, in, op % 5);
                break;
            case 3:
            case 4:
            case 5:
                get_op(f, in, op % 5);
                break;
            case 6: {
                // Any cursor, also outside the array: later calls must refuse.
                const int pos = static_cast<int8_t>(in.byte());
                FUZZ_CHECK(pb_set_pos(pb, pos) == pos && pb_get_pos(pb) == pos);
                break;
            }
            default:
                pb->high_half = in.byte() & 1;
                break;
        }
    }
    pb_free(pb);
    return 0;
}
