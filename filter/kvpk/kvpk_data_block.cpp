// SPDX-License-Identifier: Apache-2.0
#include "kvpk_data_block.h"

#include <cerrno>
#include <cstdio>

#include "module_commands.h"

int kvpk_note_result(kvpkClient& client, int command, int result) {
    if (result != 0) client.failed_command = command;
    return result;
}

BlockOutcome kvpk_send_block(kvpkClient& client, const unsigned char* bytes, int count) {
    if (client.broken || count <= 0 || count > kvpkBlockSize) return BlockOutcome::not_sent;
    char text[31];
    const int len = std::snprintf(text, sizeof text, "%d", count);
    if (kvprocWriteCommand(client.pipes, kModuleData, text, static_cast<size_t>(len) + 1) != 0) {
        client.broken = 1;
        return BlockOutcome::not_sent;
    }
    if (kvprocWriteData(client.pipes, bytes, count) != 0) {
        client.broken = 1;
        return BlockOutcome::rejected;
    }
    errno = 0;
    if (kvpk_note_result(client, kModuleData,
                         kvprocReadResponse(client.pipes, kModuleData, nullptr, nullptr)) == 0)
        return BlockOutcome::accepted;
    // A refusal (or a module gone) fails no system call: the errno that an
    // earlier call left would name a wrong cause in the write error line.
    if (errno == 0) errno = EIO;
    return BlockOutcome::rejected;
}

int kvpk_exchange(kvpkClient& client, int command, const void* payload, size_t length) {
    if (client.broken) return -1;
    if (kvprocWriteCommand(client.pipes, command, payload, length) != 0) {
        // An oversized payload is refused before anything is written.
        if (length <= kMaxPacketPayload) client.broken = 1;
        return -1;
    }
    return kvpk_note_result(client, command,
                            kvprocReadResponse(client.pipes, command, nullptr, nullptr));
}
