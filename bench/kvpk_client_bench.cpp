// SPDX-License-Identifier: Apache-2.0
// Module-mode client speed: document bytes sent through kvpkSendData to the
// stand-in rendering module (output /dev/null), against a bare two-process
// ping-pong of the same packets (9-byte command, 4096 data bytes, 6-byte
// response) timed in the same run. Goal: client >= 0.8 of the ping-pong.
// Needs a build whose KV_MODULE_DIR holds the stand-in modules.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <vector>

#include "kvpk_client.h"

namespace {

constexpr int kChunk = 65536;  // the filter's read size

void BM_ClientSendData(benchmark::State& state) {
    signal(SIGPIPE, SIG_IGN);
    const int out = open("/dev/null", O_WRONLY);
    kvpkClient* client = kvpkNew(3, out);
    if (client == nullptr || client->mode != 1) {
        state.SkipWithError("stand-in module not installed at KV_MODULE_DIR");
        return;
    }
    std::vector<unsigned char> chunk(kChunk, 0x5a);
    for (auto _ : state) {
        if (kvpkSendData(client, chunk.data(), kChunk) != 0) state.SkipWithError("send failed");
    }
    kvpkEndOutput(client);
    kvpkDestroy(client);
    close(out);
    state.SetBytesProcessed(state.iterations() * kChunk);
}
BENCHMARK(BM_ClientSendData)->UseRealTime();

bool io_exact(bool reading, int fd, unsigned char* p, size_t n) {
    while (n > 0) {
        const ssize_t r = reading ? read(fd, p, n) : write(fd, p, n);
        if (r <= 0) return false;
        p += r;
        n -= static_cast<size_t>(r);
    }
    return true;
}

// The same exchange without the client or the module's parsing.
void BM_PingPong(benchmark::State& state) {
    int cmd[2], dat[2], res[2];
    if (pipe(cmd) != 0 || pipe(dat) != 0 || pipe(res) != 0) return state.SkipWithError("pipe");
    const pid_t child = fork();
    if (child == 0) {
        close(cmd[1]);
        close(dat[1]);
        close(res[0]);
        std::vector<unsigned char> buf(4096 + 9);
        unsigned char reply[6] = {7, 0, 0, 0, 0, 0};
        while (io_exact(true, cmd[0], buf.data(), 9) && io_exact(true, dat[0], buf.data(), 4096) &&
               io_exact(false, res[1], reply, 6)) {
        }
        _exit(0);
    }
    close(cmd[0]);
    close(dat[0]);
    close(res[1]);
    std::vector<unsigned char> packet = {7, 0, 5, 0, '4', '0', '9', '6', 0};
    std::vector<unsigned char> data(4096, 0x5a);
    unsigned char reply[6];
    for (auto _ : state) {
        for (int i = 0; i < kChunk / 4096; ++i) {
            io_exact(false, cmd[1], packet.data(), packet.size());
            io_exact(false, dat[1], data.data(), data.size());
            io_exact(true, res[0], reply, sizeof reply);
        }
    }
    for (int fd : {cmd[1], dat[1], res[0]}) close(fd);
    waitpid(child, nullptr, 0);
    state.SetBytesProcessed(state.iterations() * kChunk);
}
BENCHMARK(BM_PingPong)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
