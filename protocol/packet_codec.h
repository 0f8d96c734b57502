// SPDX-License-Identifier: Apache-2.0
// The packet headers of both command channels, written and read in one place
// through the little-endian packet buffer (packet_buffer.h):
//
//   command packet   command (16 bits), payload length (16 bits), payload
//                    - kvpdfdrv to a module program, and a caller to
//                    kvrasterpdl: the two protocols share this layout;
//   response packet  command answered (16 bits), result (signed 16 bits),
//                    payload length (signed 16 bits), payload
//                    - a module program to kvpdfdrv.
//
// Integer payloads of the module protocol are 32-bit little-endian.
//
// Contract: pure functions, no I/O. A writer returns nullopt only when the
// packet buffer cannot be had (no memory) or, for a whole command packet,
// when the payload is longer than its length field can say. Header fields
// are written as their low 16 bits; readers give them as signed 16-bit values,
// the way kvrasterpdl takes them (callers that read them unsigned convert).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

inline constexpr size_t kCommandHeaderSize = 4;
inline constexpr size_t kResponseHeaderSize = 6;
/// The most a 16-bit length field can announce.
inline constexpr size_t kMaxPacketPayload = 0xFFFF;

struct CommandHeader {
    int16_t command;
    int16_t length;
};

struct ResponseHeader {
    int16_t command;
    int16_t result;
    int16_t length;
};

/// The 4 header bytes of a command announcing `length` payload bytes.
std::optional<std::string> command_header(int command, int length);
/// A whole command packet: the header, then `payload`; nullopt as well when
/// the payload is longer than kMaxPacketPayload.
std::optional<std::string> command_packet(int command, std::string_view payload);
/// The 6 header bytes of a response; the length field is written as given,
/// whatever payload follows.
std::optional<std::string> response_header(int command, int result, int length);

/// Command and length of 4 header bytes.
std::optional<CommandHeader> read_command_header(
    std::span<const unsigned char, kCommandHeaderSize> raw);
/// Command, result and length of 6 header bytes.
std::optional<ResponseHeader> read_response_header(
    std::span<const unsigned char, kResponseHeaderSize> raw);

/// The 4 bytes of a 32-bit integer payload.
std::optional<std::string> int32_payload(int32_t value);
