// SPDX-License-Identifier: Apache-2.0
#include "kvproc_process.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

namespace {

constexpr const char* kRenderModule = KV_MODULE_DIR "/zqrendermodule";
constexpr const char* kBidiModule = KV_MODULE_DIR "/zqbidimodule";
constexpr int kProbeMissing = 44;
constexpr int kStartFailed = 255;
constexpr size_t kArgSize = 31;  // at most 30 characters per argument

// The three pipes of one module; index 0 read end, 1 write end.
struct ModulePipes {
    int cmd[2] = {-1, -1};
    int res[2] = {-1, -1};
    int dat[2] = {-1, -1};

    bool open() { return pipe(cmd) == 0 && pipe(res) == 0 && pipe(dat) == 0; }
    void close_all() {
        for (int* p : {cmd, res, dat}) {
            for (int i = 0; i < 2; ++i) {
                if (p[i] >= 0) close(p[i]);
                p[i] = -1;
            }
        }
    }
};

std::string format_arg(const char* format, int value) {
    char buf[kArgSize];
    std::snprintf(buf, sizeof buf, format, value);
    return buf;
}

// Creates the pipes, forks and execs `path` with the prepared arguments plus
// an optional extra one. Everything the child needs is built before fork, so
// the child only closes descriptors, execs and _exits.
int start(const char* path, pid_t* pid, kvprocPipes* out, int format, int out_fd,
          const char* opt_list) {
    if (pid == nullptr || out == nullptr) return -1;
    ModulePipes p;
    if (!p.open()) {
        p.close_all();
        return -1;
    }
    std::string args[] = {
        format_arg("--format=%d", format),
        format_arg("--output=%d", out_fd),
        format_arg("--cmd_fd=%d", p.cmd[0]),
        format_arg("--res_fd=%d", p.res[1]),
        format_arg("--dat_fd=%d", p.dat[0]),
        opt_list != nullptr ? std::string("--opt_list=") + opt_list : std::string()};
    char* argv[8] = {const_cast<char*>(path)};
    int argc = 1;
    for (auto& a : args) {
        if (!a.empty()) argv[argc++] = a.data();
    }
    argv[argc] = nullptr;

    const pid_t child = fork();
    if (child < 0) {
        p.close_all();
        return -1;
    }
    if (child == 0) {
        close(p.cmd[1]);
        close(p.res[0]);
        close(p.dat[1]);
        execv(path, argv);
        _exit(kStartFailed);
    }
    close(p.cmd[0]);
    close(p.res[1]);
    close(p.dat[0]);
    *pid = child;
    *out = kvprocPipes{p.cmd[1], p.res[0], p.dat[1]};
    return 0;
}

}  // namespace

int kvprocProbeModule() {
    char name[] = "zqrendermodule";
    char* argv[] = {name, nullptr};
    const pid_t child = fork();
    if (child < 0) return -1;
    if (child == 0) {
        execv(kRenderModule, argv);
        _exit(kProbeMissing);
    }
    const int status = kvproc_wait_module(child);
    if (status < 0) return -1;
    // Bits 8..15 are 0 for a child ended by a signal, which counts as installed.
    return ((status >> 8) & 0xff) == kProbeMissing ? 0 : 1;
}

int kvprocStartModule(pid_t* pid, kvprocPipes* pipes, int format, int out_fd) {
    return start(kRenderModule, pid, pipes, format, out_fd, nullptr);
}

int kvprocStartBidiModule(pid_t* pid, kvprocPipes* pipes, int format, int out_fd,
                          const char* opt_list) {
    if (opt_list == nullptr) return -1;
    return start(kBidiModule, pid, pipes, format, out_fd, opt_list);
}

int kvproc_wait_module(pid_t pid) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    return status;
}

int kvprocKillModule(pid_t pid) {
    if (pid <= 0) return -1;
    return kill(pid, SIGTERM);
}
