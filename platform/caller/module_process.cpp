// SPDX-License-Identifier: Apache-2.0
#include "module_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "child_start.h"
#include "page_pipe.h"

namespace {

// Starts a child with a command pipe and a data pipe, feeds both and collects its exit status.
// start() keeps the write ends, the write methods push bytes through them, and finish() closes
// them before it waits. When a wait callback is set, the pipes are non-blocking and a full pipe
// calls it instead of blocking in the write. finish() resets the descriptors and the pid to -1, so
// the destructor can call it again without effect.
void close_fd(int* fd) {
    if (*fd >= 0) close(*fd);
    *fd = -1;
}

void set_nonblocking(int fd, bool on) {
    const int flags = fcntl(fd, F_GETFL);
    if (flags >= 0) fcntl(fd, F_SETFL, on ? flags | O_NONBLOCK : flags & ~O_NONBLOCK);
}

}  // namespace

ModuleProcess::~ModuleProcess() {
    finish();
}

bool ModuleProcess::start(const std::string& program, const std::string& options,
                          const std::string& user, const std::string& title, int output_fd,
                          const std::vector<std::string>* env) {
    // Writing to a pipe whose reader is gone would otherwise kill this process; now write fails
    // with EPIPE and the caller gets false. The setting applies to the whole process.
    signal(SIGPIPE, SIG_IGN);
    int cmd[2], data[2];
    // Close-on-exec keeps the write ends out of the child, which would otherwise hold its own
    // pipes open and never see end of input.
    if (pipe2(cmd, O_CLOEXEC) != 0) return false;
    if (pipe2(data, O_CLOEXEC) != 0) {
        const int saved = errno;
        close(cmd[0]);
        close(cmd[1]);
        errno = saved;
        return false;
    }
    // Every band's raster crosses the data pipe, its header the command pipe.
    enlarge_pipe(cmd[1]);
    enlarge_pipe(data[1]);
    std::string cmd_arg = std::to_string(cmd[0]), data_arg = std::to_string(data[0]);
    std::vector<char*> argv{const_cast<char*>(program.c_str()),
                            cmd_arg.data(),
                            data_arg.data(),
                            const_cast<char*>(options.c_str()),
                            const_cast<char*>(user.c_str()),
                            const_cast<char*>(title.c_str()),
                            nullptr};
    // The read ends keep their numbers in the child because its first two arguments name them.
    ChildPlacement placements[3] = {{cmd[0], cmd[0]}, {data[0], data[0]}};
    std::size_t placed = 2;
    if (output_fd >= 0 && output_fd != 1) placements[placed++] = ChildPlacement{output_fd, 1};
    std::vector<char*> envp;
    if (env != nullptr) {
        for (const std::string& entry : *env) envp.push_back(const_cast<char*>(entry.c_str()));
        envp.push_back(nullptr);
    }
    ChildRequest request;
    request.path = argv[0];
    request.argv = argv.data();
    request.envp = env != nullptr ? envp.data() : nullptr;
    request.placements = {placements, placed};
    request.null_stdin = true;
    request.die_with_parent = true;
    const ChildStart child = start_child(request);
    // With a read end still open here, writes after the child's death would fill the pipe and
    // block instead of failing.
    close(cmd[0]);
    close(data[0]);
    if (child.pid < 0 || child.error != 0) {
        // A pid together with an error still has to be waited for, or a zombie would remain.
        if (child.pid >= 0) wait_child_status(child.pid);
        close(cmd[1]);
        close(data[1]);
        errno = child.error;
        return false;
    }
    pid_ = child.pid;
    cmd_fd_ = cmd[1];
    data_fd_ = data[1];
    // A callback set before the start had no descriptors to switch, so the mode is applied here.
    if (wait_) {
        set_nonblocking(cmd_fd_, true);
        set_nonblocking(data_fd_, true);
    }
    return true;
}

void ModuleProcess::set_wait(FdWait wait) {
    wait_ = std::move(wait);
    for (int fd : {cmd_fd_, data_fd_}) {
        if (fd >= 0) set_nonblocking(fd, static_cast<bool>(wait_));
    }
}

bool ModuleProcess::write_all(int fd, const void* bytes, size_t count) {
    if (fd < 0) return false;
    auto* p = static_cast<const unsigned char*>(bytes);
    while (count > 0) {
        // A pipe may take only part: if 60 of 100 bytes go, p moves on by 60 and 40 remain for the
        // next round.
        const ssize_t n = write(fd, p, count);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EAGAIN && wait_) {
            if (!wait_(fd, POLLOUT)) return false;
            continue;
        }
        if (n <= 0) return false;
        p += n;
        count -= static_cast<size_t>(n);
    }
    return true;
}

bool ModuleProcess::write_command(const void* bytes, size_t count) {
    return write_all(cmd_fd_, bytes, count);
}

bool ModuleProcess::write_data(const void* bytes, size_t count) {
    return write_all(data_fd_, bytes, count);
}

bool ModuleProcess::lend_data(const void* bytes, size_t count) {
    if (data_fd_ < 0) return false;
    auto* p = static_cast<const unsigned char*>(bytes);
    while (count > 0) {
        iovec iov{const_cast<unsigned char*>(p), count};
        // The pipe refers to the caller's pages instead of copying them, so the memory must stay
        // unchanged until the child has read it; a true return does not show that it has.
        const ssize_t n = vmsplice(data_fd_, &iov, 1, wait_ ? SPLICE_F_NONBLOCK : 0);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EAGAIN && wait_) {
            if (!wait_(data_fd_, POLLOUT)) return false;
            continue;
        }
        // Where vmsplice cannot be used, the bytes still left, from p on, go through ordinary
        // writes.
        if (n < 0 && (errno == EINVAL || errno == ENOSYS)) return write_all(data_fd_, p, count);
        if (n <= 0) return false;
        p += n;
        count -= static_cast<size_t>(n);
    }
    return true;
}

bool ModuleProcess::write_both(const std::string& command_bytes, const std::string& data_bytes) {
    if (cmd_fd_ < 0 || data_fd_ < 0) return false;
    struct Run {
        int fd;
        const std::string& bytes;
        size_t done;
    } runs[2] = {{cmd_fd_, command_bytes, 0}, {data_fd_, data_bytes, 0}};
    // Sending one stream to its end first could deadlock, with this side stuck on a full pipe
    // while the child waits on the other. Non-blocking writes let both advance as room appears.
    for (Run& r : runs) set_nonblocking(r.fd, true);
    bool ok = true;
    while (ok && (runs[0].done < command_bytes.size() || runs[1].done < data_bytes.size())) {
        pollfd fds[2];
        nfds_t n = 0;
        for (Run& r : runs) {
            // A finished stream is left out; its writable pipe would make poll return at once,
            // over and over.
            if (r.done < r.bytes.size()) fds[n++] = pollfd{r.fd, POLLOUT, 0};
        }
        if (poll(fds, n, -1) < 0) {
            ok = errno == EINTR;
            continue;
        }
        for (nfds_t i = 0; i < n && ok; ++i) {
            // Error events pass too: if the reader has closed, the write fails and ends the loop.
            if (fds[i].revents == 0) continue;
            Run& r = fds[i].fd == cmd_fd_ ? runs[0] : runs[1];
            ssize_t w = write(r.fd, r.bytes.data() + r.done, r.bytes.size() - r.done);
            if (w > 0)
                r.done += static_cast<size_t>(w);
            else if (!(w < 0 && (errno == EAGAIN || errno == EINTR)))
                ok = false;
        }
    }
    for (Run& r : runs) set_nonblocking(r.fd, static_cast<bool>(wait_));
    return ok;
}

int wait_child_status(pid_t pid) {
    int status = 0;
    pid_t got;
    do {
        got = waitpid(pid, &status, 0);
    } while (got < 0 && errno == EINTR);
    if (got < 0) return -1;
    // Follows the shell's convention: a child killed by signal 9 gives 137.
    return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status);
}

int ModuleProcess::finish() {
    // Closing must come before the wait: a child that reads to end of input would never exit while
    // a write end is open.
    close_fd(&cmd_fd_);
    close_fd(&data_fd_);
    if (pid_ < 0) return -1;
    const int status = wait_child_status(pid_);
    // Once collected, the number may go to another process, so it is forgotten before
    // kill_and_finish could signal it.
    pid_ = -1;
    return status;
}

int ModuleProcess::kill_and_finish() {
    if (pid_ > 0) kill(pid_, SIGKILL);
    return finish();
}
