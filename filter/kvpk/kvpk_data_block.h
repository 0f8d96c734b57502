// SPDX-License-Identifier: Apache-2.0
// One data block of the module protocol: command 7 with the byte count as
// decimal text, the bytes on the data pipe, then the module's response.
//
// Contract: when the command was written but its bytes could not be, the
// module is left waiting for data it will never get, so the client's channel
// is marked broken and no response is awaited; a broken channel sends
// nothing more.
#pragma once

#include "kvpk_client.h"

enum class BlockOutcome {
    accepted,  // response with result 0
    rejected,  // non-zero result, unreadable response, or bytes not written
    not_sent,  // the command packet could not be written
};

/// Notes `result` of the module's answer to `command` (non-zero: a failure,
/// kept for the log of the module's end) and returns it.
int kvpk_note_result(kvpkClient& client, int command, int result);

/// Sends `count` (1..4096) bytes at `bytes` as one data block. A block the
/// module refuses (no system call failed) leaves errno at EIO.
BlockOutcome kvpk_send_block(kvpkClient& client, const unsigned char* bytes, int count);

/// Writes a command and reads its response; -1 on a broken channel, when the
/// packet cannot be written (the channel is then broken too, as a partial
/// packet may be on the pipe) or when the response cannot be read.
int kvpk_exchange(kvpkClient& client, int command, const void* payload, size_t length);
