// SPDX-License-Identifier: Apache-2.0
// Whole-process throughput of kvpdfdrv's data pump, each against its own
// baseline timed in the same run:
//   direct mode (document copied to standard output) against `cat`, both
//   between the same producer and consumer pipes; goal >= 0.9 of cat;
//   module mode (document sent to the stand-in module in 4096-byte blocks,
//   which copies them to standard output) against a bare two-process
//   ping-pong of the same packets: a 9-byte command, 4096 data bytes and a
//   6-byte response per block, the responder copying the block to standard
//   output as the module does; goal >= 0.8 of the ping-pong.
// Throughput is reported as bytes_per_second; the ratios are the quotients of
// the paired rows.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

namespace {

constexpr size_t kChunk = 65536;  // the filter's read size
constexpr size_t kBlock = 4096;   // the client's data block
constexpr int64_t kDirectBytes = int64_t{1} << 30;
constexpr int64_t kModuleBytes = int64_t{256} << 20;

bool io_exact(bool reading, int fd, unsigned char* p, size_t n) {
    while (n > 0) {
        const ssize_t r = reading ? read(fd, p, n) : write(fd, p, n);
        if (r <= 0) return false;
        p += r;
        n -= static_cast<size_t>(r);
    }
    return true;
}

// Closes the pipe ends a forked process does not use, so every reader sees
// its end of file.
void close_all(std::initializer_list<int> fds) {
    for (int fd : fds) close(fd);
}

// Forks a process that writes `bytes` bytes into `fd` and exits.
pid_t start_producer(int fd, int64_t bytes, std::initializer_list<int> unused) {
    const pid_t pid = fork();
    if (pid != 0) return pid;
    close_all(unused);
    std::vector<unsigned char> chunk(kChunk, 0x5a);
    for (int64_t left = bytes; left > 0; left -= static_cast<int64_t>(kChunk)) {
        const size_t n = left < static_cast<int64_t>(kChunk) ? static_cast<size_t>(left) : kChunk;
        if (!io_exact(false, fd, chunk.data(), n)) _exit(1);
    }
    _exit(0);
}

// Forks a process with standard input and output on the given descriptors
// that runs `body` and exits with its result.
template <typename Body>
pid_t start_stage(int in, int out, std::initializer_list<int> pipes, Body body) {
    const pid_t pid = fork();
    if (pid != 0) return pid;
    dup2(in, 0);
    dup2(out, 1);
    close_all(pipes);
    _exit(body());
}

int exec_program(const std::vector<std::string>& argv_text) {
    std::vector<char*> argv;
    for (const std::string& arg : argv_text) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    return 127;
}

// Producer -> stage -> this process, which reads and drops everything.
// Returns false when a stage fails or bytes go missing.
template <typename Body>
bool run_pipeline(int64_t bytes, Body stage) {
    int in[2], out[2];
    if (pipe(in) != 0 || pipe(out) != 0) return false;
    const pid_t producer = start_producer(in[1], bytes, {in[0], out[0], out[1]});
    const pid_t middle = start_stage(in[0], out[1], {in[0], in[1], out[0], out[1]}, stage);
    for (int fd : {in[0], in[1], out[1]}) close(fd);
    std::vector<unsigned char> sink(kChunk);
    int64_t received = 0;
    for (ssize_t n; (n = read(out[0], sink.data(), sink.size())) > 0;) received += n;
    close(out[0]);
    int producer_status = 0, middle_status = 0;
    waitpid(producer, &producer_status, 0);
    waitpid(middle, &middle_status, 0);
    return received == bytes && producer_status == 0 && middle_status == 0;
}

void run(benchmark::State& state, int64_t bytes, const std::function<int()>& stage) {
    signal(SIGPIPE, SIG_IGN);
    for (auto _ : state)
        if (!run_pipeline(bytes, stage)) state.SkipWithError("pipeline failed");
    state.SetBytesProcessed(state.iterations() * bytes);
}

std::vector<std::string> filter_command(const char* program) {
    setenv("PPD", KV_FIXTURES "/filter_job.ppd", 1);
    return {program, "1", "bench", "bench", "1", ""};
}

void BM_Cat(benchmark::State& state) {
    run(state, kDirectBytes, [] { return exec_program({"/bin/cat"}); });
}

void BM_KvpdfdrvDirect(benchmark::State& state) {
    run(state, kDirectBytes, [] { return exec_program(filter_command(KV_KVPDFDRV_DIRECT)); });
}

// The responder: one 9-byte command, the block, a copy to standard output
// and a 6-byte response per block.
int respond_blocks(int cmd, int dat, int res) {
    std::vector<unsigned char> block(kBlock);
    unsigned char command[9];
    unsigned char reply[6] = {7, 0, 0, 0, 0, 0};
    while (io_exact(true, cmd, command, sizeof command)) {
        if (!io_exact(true, dat, block.data(), kBlock) ||
            !io_exact(false, 1, block.data(), kBlock) || !io_exact(false, res, reply, sizeof reply))
            return 1;
    }
    return 0;
}

// The initiator: reads standard input in 65536-byte chunks and sends each as
// 4096-byte blocks, one round trip per block.
int ping_pong() {
    int cmd[2], dat[2], res[2];
    if (pipe(cmd) != 0 || pipe(dat) != 0 || pipe(res) != 0) return 1;
    const pid_t responder = fork();
    if (responder == 0) {
        close(cmd[1]);
        close(dat[1]);
        close(res[0]);
        _exit(respond_blocks(cmd[0], dat[0], res[1]));
    }
    close(cmd[0]);
    close(dat[0]);
    close(res[1]);
    close(1);  // only the responder writes the output
    unsigned char packet[9] = {7, 0, 5, 0, '4', '0', '9', '6', 0};
    unsigned char reply[6];
    std::vector<unsigned char> chunk(kChunk);
    for (ssize_t n; (n = read(0, chunk.data(), kChunk)) > 0;) {
        // Whole blocks only: the producer writes multiples of 4096.
        for (ssize_t at = 0; at + static_cast<ssize_t>(kBlock) <= n; at += kBlock) {
            if (!io_exact(false, cmd[1], packet, sizeof packet) ||
                !io_exact(false, dat[1], chunk.data() + at, kBlock) ||
                !io_exact(true, res[0], reply, sizeof reply))
                return 1;
        }
        if (n % static_cast<ssize_t>(kBlock) != 0) return 1;
    }
    close(cmd[1]);
    int status = 0;
    waitpid(responder, &status, 0);
    return status == 0 ? 0 : 1;
}

void BM_PingPong(benchmark::State& state) {
    run(state, kModuleBytes, ping_pong);
}

void BM_KvpdfdrvModule(benchmark::State& state) {
    unsetenv("KV_STUB_MODULE_LOG");
    unsetenv("KV_STUB_MODULE_FAULT");
    setenv("KV_STUB_MODULE_RENDER", "0", 1);  // pass the blocks through, as the ping-pong does
    run(state, kModuleBytes, [] { return exec_program(filter_command(KV_KVPDFDRV_STANDIN)); });
}

}  // namespace

BENCHMARK(BM_Cat)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(3);
BENCHMARK(BM_KvpdfdrvDirect)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1)
    ->Repetitions(3);
BENCHMARK(BM_PingPong)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(3);
BENCHMARK(BM_KvpdfdrvModule)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1)
    ->Repetitions(3);

BENCHMARK_MAIN();
