// SPDX-License-Identifier: Apache-2.0
#include "module_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace {

bool write_all(int fd, const void* bytes, size_t count) {
    auto* p = static_cast<const unsigned char*>(bytes);
    while (count > 0) {
        ssize_t n = write(fd, p, count);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        count -= static_cast<size_t>(n);
    }
    return true;
}

void close_fd(int* fd) {
    if (*fd >= 0) close(*fd);
    *fd = -1;
}

}  // namespace

ModuleProcess::~ModuleProcess() {
    finish();
}

bool ModuleProcess::start(const std::string& program, const std::string& options,
                          const std::string& user, const std::string& title, int output_fd) {
    signal(SIGPIPE, SIG_IGN);
    int cmd[2], data[2];
    if (pipe2(cmd, O_CLOEXEC) != 0) return false;
    if (pipe2(data, O_CLOEXEC) != 0) {
        close(cmd[0]);
        close(cmd[1]);
        return false;
    }
    // Everything the child needs is prepared before fork: after it, the child
    // calls only async-signal-safe functions.
    std::string cmd_arg = std::to_string(cmd[0]), data_arg = std::to_string(data[0]);
    std::vector<char*> argv{const_cast<char*>(program.c_str()),
                            cmd_arg.data(),
                            data_arg.data(),
                            const_cast<char*>(options.c_str()),
                            const_cast<char*>(user.c_str()),
                            const_cast<char*>(title.c_str()),
                            nullptr};
    pid_t pid = fork();
    if (pid == 0) {
        if (fcntl(cmd[0], F_SETFD, 0) != 0 || fcntl(data[0], F_SETFD, 0) != 0) _exit(127);
        if (output_fd >= 0 && output_fd != 1 && dup2(output_fd, 1) < 0) _exit(127);
        execv(argv[0], argv.data());
        _exit(127);
    }
    int saved = errno;
    close(cmd[0]);
    close(data[0]);
    if (pid < 0) {
        close(cmd[1]);
        close(data[1]);
        errno = saved;
        return false;
    }
    pid_ = pid;
    cmd_fd_ = cmd[1];
    data_fd_ = data[1];
    return true;
}

bool ModuleProcess::write_command(const void* bytes, size_t count) {
    return cmd_fd_ >= 0 && write_all(cmd_fd_, bytes, count);
}

bool ModuleProcess::write_data(const void* bytes, size_t count) {
    return data_fd_ >= 0 && write_all(data_fd_, bytes, count);
}

bool ModuleProcess::write_both(const std::string& command_bytes, const std::string& data_bytes) {
    if (cmd_fd_ < 0 || data_fd_ < 0) return false;
    struct Run {
        int fd;
        const std::string& bytes;
        size_t done;
    } runs[2] = {{cmd_fd_, command_bytes, 0}, {data_fd_, data_bytes, 0}};
    for (Run& r : runs) fcntl(r.fd, F_SETFL, fcntl(r.fd, F_GETFL) | O_NONBLOCK);
    bool ok = true;
    while (ok && (runs[0].done < command_bytes.size() || runs[1].done < data_bytes.size())) {
        pollfd fds[2];
        nfds_t n = 0;
        for (Run& r : runs) {
            if (r.done < r.bytes.size()) fds[n++] = pollfd{r.fd, POLLOUT, 0};
        }
        if (poll(fds, n, -1) < 0) {
            ok = errno == EINTR;
            continue;
        }
        for (nfds_t i = 0; i < n && ok; ++i) {
            if (fds[i].revents == 0) continue;
            Run& r = fds[i].fd == cmd_fd_ ? runs[0] : runs[1];
            ssize_t w = write(r.fd, r.bytes.data() + r.done, r.bytes.size() - r.done);
            if (w > 0)
                r.done += static_cast<size_t>(w);
            else if (!(w < 0 && (errno == EAGAIN || errno == EINTR)))
                ok = false;
        }
    }
    for (Run& r : runs) fcntl(r.fd, F_SETFL, fcntl(r.fd, F_GETFL) & ~O_NONBLOCK);
    return ok;
}

int wait_child_status(pid_t pid) {
    int status = 0;
    pid_t got;
    do {
        got = waitpid(pid, &status, 0);
    } while (got < 0 && errno == EINTR);
    if (got < 0) return -1;
    return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status);
}

int ModuleProcess::finish() {
    close_fd(&cmd_fd_);
    close_fd(&data_fd_);
    if (pid_ < 0) return -1;
    const int status = wait_child_status(pid_);
    pid_ = -1;
    return status;
}
