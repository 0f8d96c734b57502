// SPDX-License-Identifier: Apache-2.0
#include "kvproc_channel.h"

#include <array>
#include <optional>
#include <string_view>

#include "pump_stop.h"
#include "read_write_all.h"

namespace {

// The filter's SIGTERM ends a read or write that waits on a module (the
// job is being cancelled); any other interruption is resumed.
constexpr TransferStop kUntilStopped{&g_stop_requested};

// Reads up to `length` bytes, resuming after partial reads; stops at end of
// file or an error. Returns the number of bytes read.
size_t read_up_to(int fd, unsigned char* dst, size_t length) {
    return read_all(fd, dst, length, kUntilStopped);
}

// Reads and drops `length` bytes of a payload nobody asked for.
void discard(int fd, size_t length) {
    std::array<unsigned char, 512> sink;
    while (length > 0) {
        size_t want = length < sink.size() ? length : sink.size();
        size_t got = read_up_to(fd, sink.data(), want);
        if (got < want) return;
        length -= got;
    }
}

}  // namespace

int kvproc_write_all(int fd, const void* data, size_t length) {
    return write_all(fd, data, length, kUntilStopped) ? 0 : -1;
}

int kvprocWriteCommand(const kvprocPipes& pipes, int command, const void* payload, size_t length) {
    if (length > 0 && payload == nullptr) return -1;
    const std::optional<std::string> packet = command_packet(
        command, length == 0 ? std::string_view{}
                             : std::string_view(static_cast<const char*>(payload), length));
    if (!packet) return -1;
    return kvproc_write_all(pipes.cmd_fd, packet->data(), packet->size());
}

int kvprocWriteData(const kvprocPipes& pipes, const void* data, int64_t length) {
    if (length <= 0) return 0;
    if (data == nullptr) return -1;
    return kvproc_write_all(pipes.dat_fd, data, static_cast<size_t>(length));
}

int kvprocReadResponse(const kvprocPipes& pipes, int command, int* length,
                       std::vector<unsigned char>* payload) {
    unsigned char raw[kResponseHeaderSize];
    if (read_up_to(pipes.res_fd, raw, sizeof raw) != sizeof raw) return -1;
    const std::optional<ResponseHeader> read = read_response_header(raw);
    if (!read) return -1;
    const ResponseHeader& header = *read;
    if (static_cast<uint16_t>(header.command) != static_cast<uint16_t>(command)) return -1;
    // A length with its top bit set announces no payload we could frame; the
    // module is out of step, so the call fails rather than guessing.
    if (header.length < 0) return -1;
    if (header.length > 0) {
        const auto want = static_cast<size_t>(header.length);
        if (payload != nullptr) {
            payload->resize(want);
            payload->resize(read_up_to(pipes.res_fd, payload->data(), want));
        } else {
            discard(pipes.res_fd, want);
        }
    } else if (payload != nullptr) {
        payload->clear();
    }
    if (length != nullptr) *length = header.length;
    return header.result;
}
