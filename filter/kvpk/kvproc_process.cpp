// SPDX-License-Identifier: Apache-2.0
#include "kvproc_process.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "child_pipes.h"
#include "child_wait.h"
#include "kvproc_log.h"
#include "module_arguments.h"
#include "page_pipe.h"

namespace {

constexpr const char* kRenderModule = KV_MODULE_DIR "/zqrendermodule";
constexpr const char* kBidiModule = KV_MODULE_DIR "/zqbidimodule";
constexpr int kProbeMissing = kModuleNotInstalled;
constexpr int kStartFailed = 255;

// The three pipes of one module, made close-on-exec: the module gets its
// own ends placed by start_with_pipes, and no other program the filter
// starts inherits any of them.
struct ModulePipes {
    ChildPipe all[3];
    ChildPipe& cmd() { return all[0]; }
    ChildPipe& res() { return all[1]; }
    ChildPipe& dat() { return all[2]; }

    bool open() {
        using Direction = ChildPipe::Direction;
        if (!cmd().open(Direction::kToChild) || !res().open(Direction::kFromChild) ||
            !dat().open(Direction::kToChild)) {
            return false;
        }
        // The document goes down the data pipe, its commands down the command
        // pipe: room for many blocks lets the filter run ahead of the module.
        enlarge_pipe(cmd().own().get());
        enlarge_pipe(dat().own().get());
        return true;
    }
};

// "<key><value>", as the module's command line has it.
std::string module_arg(std::string_view key, int value) {
    return std::string(key) + std::to_string(value);
}

// Creates the pipes, starts `path` with the prepared arguments plus an
// optional extra one and keeps the filter's ends.
int start(const char* path, pid_t* pid, kvprocPipes* out, int format, int out_fd,
          const char* opt_list) {
    if (pid == nullptr || out == nullptr) return -1;
    ModulePipes p;
    if (!p.open()) {
        const int error = errno;
        kvproc_log_debug("cannot make the pipes of %s: %s", path, std::strerror(error));
        errno = error;
        return -1;
    }
    std::string args[] = {
        module_arg(kModuleArgFormat, format),
        module_arg(kModuleArgOutput, out_fd),
        module_arg(kModuleArgCmdFd, p.cmd().child_fd()),
        module_arg(kModuleArgResFd, p.res().child_fd()),
        module_arg(kModuleArgDatFd, p.dat().child_fd()),
        opt_list != nullptr ? std::string(kModuleArgOptList) + opt_list : std::string()};
    char* argv[8] = {const_cast<char*>(path)};
    int argc = 1;
    for (auto& a : args) {
        if (!a.empty()) argv[argc++] = a.data();
    }
    argv[argc] = nullptr;

    // The module's ends stay at the numbers its command line names; the
    // output descriptor is its own as well (0 to 2 are kept anyway).
    const ChildPlacement output{out_fd, out_fd};
    ChildRequest request;
    request.path = path;
    request.argv = argv;
    if (out_fd > 2) request.placements = {&output, 1};
    request.null_stdin = out_fd != 0;
    request.failure_status = kStartFailed;
    const ChildStart child = start_with_pipes(request, p.all, FailedChild::kKeep);
    if (child.pid < 0) {
        kvproc_log_debug("cannot start %s: %s", path, std::strerror(child.error));
        errno = child.error;
        return -1;
    }
    if (child.error != 0 && kvproc_exec_error_means_absent(child.error)) {
        kvproc_log_debug("%s cannot be run (%s): the module's first command will fail", path,
                         std::strerror(child.error));
    } else if (child.error != 0) {
        kvproc_log_reason("cannot start the module %s (%s): %s", path, std::strerror(child.error),
                          kvprocShortageAdvice);
    }
    *pid = child.pid;
    *out = kvprocPipes{p.cmd().own().release(), p.res().own().release(), p.dat().own().release()};
    return 0;
}

}  // namespace

const char* kvproc_render_module_path() {
    return kRenderModule;
}

int kvprocProbeModule() {
    return kvproc_probe_module(nullptr);
}

bool kvproc_exec_error_means_absent(int error) {
    switch (error) {
        case ENOENT:        // not installed
        case ENOTDIR:       // a folder of its path is missing
        case ELOOP:         // its path loops
        case ENAMETOOLONG:  // no such path can exist
        case EACCES:        // not executable, or a folder not searchable
        case EPERM:         // execution refused (mount option, security policy)
        case ENOEXEC:       // not a program this system can run
        case ELIBBAD:       // its program interpreter is damaged
        case EISDIR:        // its program interpreter is a folder
            return true;
        default:  // EAGAIN, ENOMEM, EMFILE, ENFILE, ETXTBSY, EIO...
            return false;
    }
}

int kvproc_probe_module(kvprocProbeDetail* detail) {
    kvprocProbeDetail found;
    char name[] = "zqrendermodule";
    char* argv[] = {name, nullptr};
    ChildRequest request;
    request.path = kRenderModule;
    request.argv = argv;
    request.null_stdin = true;
    request.failure_status = kProbeMissing;
    const ChildStart child = start_child(request);
    found.error = child.error;
    int result = -1;
    if (child.pid >= 0) {
        found.status = wait_child(child.pid);
        if (child.error != 0) {
            // The child exited with 44 without running the module: missing or
            // no program means no module; a shortage means the filter cannot tell.
            result = kvproc_exec_error_means_absent(child.error) ? 0 : -1;
        } else if (found.status < 0) {
            result = 1;  // it ran; only its status was lost
        } else {
            // Bits 8..15 are 0 for a child ended by a signal, which counts as installed.
            result = ((found.status >> 8) & 0xff) == kProbeMissing ? 0 : 1;
        }
    }
    if (detail != nullptr) *detail = found;
    return result;
}

int kvprocStartModule(pid_t* pid, kvprocPipes* pipes, int format, int out_fd) {
    return start(kRenderModule, pid, pipes, format, out_fd, nullptr);
}

int kvprocStartBidiModule(pid_t* pid, kvprocPipes* pipes, int format, int out_fd,
                          const char* opt_list) {
    if (opt_list == nullptr) return -1;
    return start(kBidiModule, pid, pipes, format, out_fd, opt_list);
}

int kvprocKillModule(pid_t pid) {
    if (pid <= 0) return -1;
    return kill(pid, SIGTERM);
}
