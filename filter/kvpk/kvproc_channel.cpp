// SPDX-License-Identifier: Apache-2.0
#include "kvproc_channel.h"

#include <array>
#include <memory>

#include "packet_buffer.h"
#include "pump_stop.h"
#include "read_write_all.h"

namespace {

struct PbDeleter {
    void operator()(PacketBuffer* pb) const { pb_free(pb); }
};
using PbOwner = std::unique_ptr<PacketBuffer, PbDeleter>;

constexpr int kResponseHeaderSize = 6;

// The filter's SIGTERM ends a read or write that waits on a module (the
// job is being cancelled); any other interruption is resumed.
constexpr TransferStop kUntilStopped{&g_stop_requested};

// Reads up to `length` bytes; stops at end of file or an error. Returns the
// number of bytes read.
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

struct ResponseHeader {
    int16_t command;
    int16_t result;
    int16_t length;
};

// Decodes the 6 header bytes through a little-endian packet buffer.
bool decode_header(const unsigned char (&raw)[kResponseHeaderSize], ResponseHeader& header) {
    PbOwner pb(pb_new(kResponseHeaderSize, 0));
    if (!pb) return false;
    std::copy(raw, raw + kResponseHeaderSize, pb_data(pb.get()));
    pb_set_pos(pb.get(), 0);
    return pb_get16(pb.get(), &header.command) == 2 && pb_get16(pb.get(), &header.result) == 2 &&
           pb_get16(pb.get(), &header.length) == 2;
}

}  // namespace

int kvproc_write_all(int fd, const void* data, size_t length) {
    return write_all(fd, data, length, kUntilStopped) ? 0 : -1;
}

int kvprocWriteCommand(const kvprocPipes& pipes, int command, const void* payload, size_t length) {
    if (length > kvprocMaxPayload || (length > 0 && payload == nullptr)) return -1;
    const int len = static_cast<int>(length);
    PbOwner pb(pb_new(len + 4, 0));
    if (!pb) return -1;
    if (pb_put16(pb.get(), static_cast<uint16_t>(command)) < 0 ||
        pb_put16(pb.get(), static_cast<uint16_t>(len)) < 0 ||
        (len > 0 && pb_put_bytes(pb.get(), payload, len) < 0)) {
        return -1;
    }
    return kvproc_write_all(pipes.cmd_fd, pb_data(pb.get()),
                            static_cast<size_t>(pb_get_pos(pb.get())));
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
    ResponseHeader header{};
    if (!decode_header(raw, header)) return -1;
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
