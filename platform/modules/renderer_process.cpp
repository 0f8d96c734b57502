// SPDX-License-Identifier: Apache-2.0
#include "renderer_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "module_process.h"

// Runs the renderer as a child that writes pages into a pipe. start() keeps the child's pid and
// the pipe's read end, the caller reads pages_fd(), and finish() or stop() closes it and reaps the
// child. Both reset the fields to -1, so a later call, or this destructor, neither signals nor
// waits again.
RendererProcess::~RendererProcess() {
    if (pid_ > 0) stop();
}

bool RendererProcess::start(const std::string& program, int document_fd, int dpi) {
    int pipe_fds[2];
    if (pipe2(pipe_fds, O_CLOEXEC) != 0) return false;
    // Everything the child needs is made before fork: after it, only
    // async-signal-safe calls.
    std::vector<std::string> args{program,           "-q",
                                  "-dSAFER",         "-dBATCH",
                                  "-dNOPAUSE",       "-sstdout=%stderr",
                                  "-sDEVICE=ppmraw", "-r" + std::to_string(dpi),
                                  "-sOutputFile=-",  "/dev/fd/" + std::to_string(document_fd)};
    std::vector<char*> argv;
    // These pointers lead into the strings of args, which must stay unchanged until execv.
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        const int null_fd = open("/dev/null", O_RDONLY);
        if (null_fd < 0 || dup2(null_fd, 0) < 0 || dup2(pipe_fds[1], 1) < 0) _exit(127);
        if (fcntl(document_fd, F_SETFD, 0) != 0) _exit(127);
        // Ignored signals stay ignored across exec; stop() needs SIGTERM to work.
        signal(SIGTERM, SIG_DFL);
        signal(SIGPIPE, SIG_DFL);
        execv(argv[0], argv.data());
        _exit(127);
    }
    const int saved = errno;
    // While the parent held a write end, its reader would never see end of file.
    close(pipe_fds[1]);
    if (pid < 0) {
        close(pipe_fds[0]);
        errno = saved;
        return false;
    }
    pid_ = pid;
    pages_fd_ = pipe_fds[0];
    return true;
}

int RendererProcess::finish() {
    // Closed before the wait: a child blocked on a full pipe would otherwise never exit.
    if (pages_fd_ >= 0) close(pages_fd_);
    pages_fd_ = -1;
    if (pid_ < 0) return -1;
    const int status = wait_child_status(pid_);
    pid_ = -1;
    return status;
}

int RendererProcess::stop() {
    if (pid_ > 0) kill(pid_, SIGTERM);
    return finish();
}
