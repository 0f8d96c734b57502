// SPDX-License-Identifier: Apache-2.0
// The packet headers of both command channels byte for byte, and read back:
// fields are little-endian 16-bit, read as signed; a payload longer than the
// length field can say is refused.
#include "packet_codec.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Compares encoded packet headers with literal bytes and then decodes the same bytes again, so
// that writer and reader are each held to the wire format and not merely to each other. This
// helper lends the readers a view of a string without copying it; the string must outlive the
// span. Each table keeps the values to write apart from those expected back, because the fields
// are read as signed.
std::span<const unsigned char> bytes(const std::string& s) {
    return {reinterpret_cast<const unsigned char*>(s.data()), s.size()};
}

TEST(PacketCodec, CommandPackets) {
    struct Case {
        const char* name;
        int command;
        std::string payload;
        std::string wire;
        CommandHeader read;
    };
    // The lengths given to std::string are needed because a plain literal would end at its first
    // zero byte. In the last row 0x8001 is 32769, which reads back as 32769 - 65536 = -32767, and
    // the length 0xFFFF reads as -1.
    const Case cases[] = {
        {"bare header", 3, "", std::string("\x03\x00\x00\x00", 4), {3, 0}},
        {"band with text", 2, "ab", std::string("\x02\x00\x02\x00", 4) + "ab", {2, 2}},
        {"terminate", 240, "", std::string("\xF0\x00\x00\x00", 4), {240, 0}},
        {"top bits set read as negative",
         0x8001,
         std::string(0xFFFF, 'x'),
         std::string("\x01\x80\xFF\xFF", 4) + std::string(0xFFFF, 'x'),
         {-32767, -1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<std::string> packet = command_packet(c.command, c.payload);
        ASSERT_TRUE(packet.has_value());
        EXPECT_EQ(*packet, c.wire);
        const std::optional<CommandHeader> header =
            read_command_header(bytes(*packet).first<kCommandHeaderSize>());
        ASSERT_TRUE(header.has_value());
        EXPECT_EQ(header->command, c.read.command);
        EXPECT_EQ(header->length, c.read.length);
    }
    // One byte over the limit must produce no packet at all, not a header with a truncated length.
    EXPECT_FALSE(command_packet(7, std::string(kMaxPacketPayload + 1, 'x')).has_value());
    // A header may announce what does not follow (callers that test a reader).
    EXPECT_EQ(command_header(1, 0x1234), std::string("\x01\x00\x34\x12", 4));
}

TEST(PacketCodec, ResponseHeaders) {
    struct Case {
        const char* name;
        int command, result, length;
        std::string wire;
        ResponseHeader read;
    };
    // The result field lies between command and length, and -1 is sent as FF FF. The length 0x8004
    // is 32772 and reads back as 32772 - 65536 = -32764.
    const Case cases[] = {
        {"success without payload", 7, 0, 0, std::string("\x07\x00\x00\x00\x00\x00", 6), {7, 0, 0}},
        {"page information", 17, 0, 100, std::string("\x11\x00\x00\x00\x64\x00", 6), {17, 0, 100}},
        {"failure", 2, -1, 0, std::string("\x02\x00\xFF\xFF\x00\x00", 6), {2, -1, 0}},
        {"length with its top bit",
         3,
         5,
         0x8004,
         std::string("\x03\x00\x05\x00\x04\x80", 6),
         {3, 5, -32764}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<std::string> wire = response_header(c.command, c.result, c.length);
        // The ASSERT guards the dereferences that follow.
        ASSERT_TRUE(wire.has_value());
        EXPECT_EQ(*wire, c.wire);
        const std::optional<ResponseHeader> header =
            read_response_header(bytes(*wire).first<kResponseHeaderSize>());
        ASSERT_TRUE(header.has_value());
        EXPECT_EQ(header->command, c.read.command);
        EXPECT_EQ(header->result, c.read.result);
        EXPECT_EQ(header->length, c.read.length);
    }
}

TEST(PacketCodec, Int32PayloadIsLittleEndian) {
    EXPECT_EQ(int32_payload(0x12345678), std::string("\x78\x56\x34\x12", 4));
    // A negative value goes out in two's complement: -2 is 0xFFFFFFFE, so FE is the first byte.
    EXPECT_EQ(int32_payload(-2), std::string("\xFE\xFF\xFF\xFF", 4));
}

}  // namespace
