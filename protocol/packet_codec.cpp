// SPDX-License-Identifier: Apache-2.0
#include "packet_codec.h"

#include <algorithm>
#include <memory>

#include "packet_buffer.h"

namespace {

// Writes and reads packet headers by passing them through a temporary packet buffer, which takes
// care of the byte order. The writers go through put16s, which copies the finished bytes out as a
// string; the readers fill a buffer from the raw bytes and take the fields off it in order. A
// unique_ptr with this deleter owns the buffer, so every return, the early nullopt ones too, gives
// it back through pb_free.
struct PacketBufferFree {
    void operator()(PacketBuffer* pb) const { pb_free(pb); }
};
using Packet = std::unique_ptr<PacketBuffer, PacketBufferFree>;

// A little-endian buffer of `size` bytes, filled from `raw` when given.
Packet little_endian(size_t size, const unsigned char* raw = nullptr) {
    Packet pb(pb_new(static_cast<int>(size), 0));
    if (pb && raw != nullptr) std::copy(raw, raw + size, pb_data(pb.get()));
    return pb;
}

// Puts each value as 16 bits; the whole buffer as text, or nullopt.
std::optional<std::string> put16s(std::initializer_list<int> values) {
    Packet pb = little_endian(values.size() * 2);
    if (!pb) return std::nullopt;
    for (int v : values) {
        // The cast keeps the low 16 bits: -1 goes out as FF FF, 65537 as 01 00.
        if (pb_put16(pb.get(), static_cast<uint16_t>(v)) != 2) return std::nullopt;
    }
    return std::string(reinterpret_cast<const char*>(pb_data(pb.get())), values.size() * 2);
}

}  // namespace

std::optional<std::string> command_header(int command, int length) {
    return put16s({command, length});
}

std::optional<std::string> command_packet(int command, std::string_view payload) {
    // Must come before the header is written: 65536 would be announced as length 0, with 65536
    // bytes behind it.
    if (payload.size() > kMaxPacketPayload) return std::nullopt;
    std::optional<std::string> packet = command_header(command, static_cast<int>(payload.size()));
    if (packet) packet->append(payload);
    return packet;
}

std::optional<std::string> response_header(int command, int result, int length) {
    return put16s({command, result, length});
}

std::optional<CommandHeader> read_command_header(
    std::span<const unsigned char, kCommandHeaderSize> raw) {
    Packet pb = little_endian(raw.size(), raw.data());
    CommandHeader h{};
    if (!pb || pb_get16(pb.get(), &h.command) != 2 || pb_get16(pb.get(), &h.length) != 2)
        return std::nullopt;
    return h;
}

std::optional<ResponseHeader> read_response_header(
    std::span<const unsigned char, kResponseHeaderSize> raw) {
    Packet pb = little_endian(raw.size(), raw.data());
    ResponseHeader h{};
    // The order of these calls is the field order of the packet, so they cannot be swapped.
    if (!pb || pb_get16(pb.get(), &h.command) != 2 || pb_get16(pb.get(), &h.result) != 2 ||
        pb_get16(pb.get(), &h.length) != 2)
        return std::nullopt;
    return h;
}

std::optional<std::string> int32_payload(int32_t value) {
    Packet pb = little_endian(4);
    if (!pb || pb_put32_int(pb.get(), value) != 4) return std::nullopt;
    return std::string(reinterpret_cast<const char*>(pb_data(pb.get())), 4);
}
