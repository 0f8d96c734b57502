// SPDX-License-Identifier: Apache-2.0
// Response packets of the module channel, as a module (or whatever answers in
// its place) writes them: a module-mode client runs a sequence of operations
// that the input chooses, and every response it reads comes from the input.
// Commands and data go to /dev/null. The client is never destroyed through
// kvpkDestroy (it would wait for a module process that does not exist).
//
// Input: one byte n, then n operation bytes, then the response stream.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "fuzz_check.h"
#include "kvpk_client.h"
#include "kvproc_channel.h"

namespace {

int g_null_fd = -1;

void run_operation(kvpkClient* client, uint8_t op) {
    static const unsigned char kDocument[kvpkBlockSize + 100] = {'%', 'P', 'D', 'F'};
    kvpkPageInfo info;
    std::memset(&info, 0, sizeof info);
    switch (op % 12) {
        case 0:
            kvpkSetJobAttr(client, "ps:PageSize=A4;KVColorMode=color;");
            break;
        case 1:
            kvpkSetAttr4(client, "updf:media=iso_a4_210x297mm;");
            break;
        case 2:
            kvpkSetAttr6(client, "ps:Duplex=None;");
            break;
        case 3:
            kvpkStartOutput(client);
            break;
        case 4:
            kvpkSendData(client, kDocument, sizeof kDocument);
            break;
        case 5:
            kvpkFlushSendData(client);
            break;
        case 6:
            kvpkEndOutput(client);
            break;
        case 7:
            kvpkNextPage(client);
            break;
        case 8:
            kvpkGetPageInfo(client, &info);
            for (const char* field : {info.page_name, info.page_orient, info.resolution,
                                      info.color_mode, info.media_type, info.toner_save,
                                      info.bind_edge, info.bind_edge_shift, info.duplex}) {
                FUZZ_CHECK(std::memchr(field, '\0', 64) != nullptr);
            }
            break;
        case 9:
            kvpkSetValue18(client, 0x12345678);
            break;
        case 10:
            kvpkSetValue19(client, -1);
            break;
        default: {
            // The channel alone, with a payload wanted for any command number.
            std::vector<unsigned char> payload;
            int length = 0;
            const int result = kvprocReadResponse(client->pipes, 17, &length, &payload);
            if (result != -1 || length > 0) FUZZ_CHECK(payload.size() <= 32767);
            break;
        }
    }
    FUZZ_CHECK(client->fill >= 0 && client->fill < kvpkBlockSize);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    g_null_fd = open("/dev/null", O_WRONLY | O_CLOEXEC);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || g_null_fd < 0) return 0;
    size_t ops = data[0] % 24;
    if (ops > size - 1) ops = size - 1;
    const uint8_t* op = data + 1;
    const int res_fd = fuzz_memory_fd(op + ops, size - 1 - ops);
    if (res_fd < 0) return 0;
    auto client = std::make_unique<kvpkClient>();
    client->mode = 1;
    client->pipes = kvprocPipes{g_null_fd, res_fd, g_null_fd};
    for (size_t i = 0; i < ops; ++i) run_operation(client.get(), op[i]);
    close(res_fd);
    return 0;
}
