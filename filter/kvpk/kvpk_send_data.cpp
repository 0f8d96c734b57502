// SPDX-License-Identifier: Apache-2.0
#include <cstring>

#include "kvpk_client.h"
#include "kvpk_data_block.h"

namespace {

int send_module(kvpkClient& c, const unsigned char* bytes, int count) {
    if (static_cast<int64_t>(c.fill) + count < kvpkBlockSize) {
        std::memcpy(c.data + c.fill, bytes, static_cast<size_t>(count));
        c.fill += count;
        return 0;
    }
    // The waiting bytes go first, unchanged and never merged with new ones.
    if (c.fill > 0) {
        if (kvpk_send_block(c, c.data, c.fill) != BlockOutcome::accepted) return -1;
        if (count < kvpkBlockSize) {
            std::memcpy(c.data, bytes, static_cast<size_t>(count));
            c.fill = count;
            return 0;
        }
        // They have reached the module: should a later block fail, nothing
        // waits, or the next flush would send them (or stale bytes) again.
        c.fill = 0;
    }
    while (count >= kvpkBlockSize) {
        std::memcpy(c.data, bytes, kvpkBlockSize);
        if (kvpk_send_block(c, c.data, kvpkBlockSize) != BlockOutcome::accepted) return -1;
        bytes += kvpkBlockSize;
        count -= kvpkBlockSize;
    }
    std::memcpy(c.data, bytes, static_cast<size_t>(count));
    c.fill = count;
    return 0;
}

}  // namespace

int kvpkSendData(kvpkClient* client, const void* bytes, int count) {
    if (client == nullptr || count < 0 || (count > 0 && bytes == nullptr)) return -1;
    if (count == 0) return 0;
    if (client->mode == 0)
        return kvproc_write_all(client->out_fd, bytes, static_cast<size_t>(count));
    return send_module(*client, static_cast<const unsigned char*>(bytes), count);
}
