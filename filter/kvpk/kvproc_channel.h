// SPDX-License-Identifier: Apache-2.0
// The wire side of the module protocol: command packets and raw data from the
// filter to a module, response packets back, over the three pipes of one
// module process.
//
// Contract: every operation blocks without a time limit and returns -1 on any
// failure (including end of file from a module that has exited); it never
// loops on a pipe that cannot make progress. A read or write that the
// filter's SIGTERM interrupts (pump_stop.h) fails; one that another signal
// interrupts is resumed. Exactly one response is read per command. The
// packets are those of packet_codec.h, the command numbers those of
// module_commands.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "packet_codec.h"

/// The filter's ends of the pipes to one module process.
struct kvprocPipes {
    int cmd_fd;  // command packets, filter writes
    int res_fd;  // response packets, filter reads
    int dat_fd;  // raw data bytes announced by command 7, filter writes
};

/// Writes command `command` with `length` payload bytes (payload may be null
/// when length is 0) whole to cmd_fd. 0, or -1 when the payload is longer
/// than kMaxPacketPayload or a write fails.
int kvprocWriteCommand(const kvprocPipes& pipes, int command, const void* payload, size_t length);

/// Writes `length` raw bytes whole to dat_fd. 0 (also for length <= 0), or -1.
int kvprocWriteData(const kvprocPipes& pipes, const void* data, int64_t length);

/// Reads one response to `command` from res_fd and returns its result, or -1
/// when the header cannot be read whole, answers another command or
/// announces a negative length. `length` (optional) receives the length
/// field. A positive payload goes into `payload` when given (holding only the
/// bytes actually received, so it may be shorter than the length field and
/// lack its NUL); without `payload` it is read and discarded.
int kvprocReadResponse(const kvprocPipes& pipes, int command, int* length,
                       std::vector<unsigned char>* payload);

/// Writes all `length` bytes to `fd`, resuming after partial writes. 0, or -1
/// when a write fails, makes no progress or is interrupted by SIGTERM. Used by the channel and by
/// the client's direct mode.
int kvproc_write_all(int fd, const void* data, size_t length);
