// SPDX-License-Identifier: Apache-2.0
#include "module_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "child_arguments.h"
#include "child_pipes.h"
#include "child_wait.h"
#include "page_pipe.h"
#include "read_write_all.h"

namespace {

// Runs the module as a child process and feeds it through two pipes. start() creates the pipes and
// the child, the write methods move bytes into the pipes, and finish() closes them and collects
// the exit status; the destructor calls finish() too. Whether the pipes block depends on wait_:
// without one a write sleeps in the kernel, with one the pipes are non-blocking and the wait
// decides whether to go on.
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
    // This holds for the whole process, not just these pipes.
    signal(SIGPIPE, SIG_IGN);
    ChildPipe pipes[2];
    ChildPipe& cmd = pipes[0];
    ChildPipe& data = pipes[1];
    if (!cmd.open(ChildPipe::Direction::kToChild) || !data.open(ChildPipe::Direction::kToChild))
        return false;
    // Every band's raster crosses the data pipe, its header the command pipe.
    enlarge_pipe(cmd.own().get());
    enlarge_pipe(data.own().get());
    const std::vector<std::string> args{
        program, std::to_string(cmd.child_fd()), std::to_string(data.child_fd()), options, user,
        title};
    const std::vector<char*> argv = child_arguments(args);
    const std::vector<char*> envp = env != nullptr ? child_arguments(*env) : std::vector<char*>{};
    // The request only points at this placement, so it has to live until start_with_pipes returns.
    const ChildPlacement output{output_fd, 1};
    ChildRequest request;
    request.path = argv[0];
    request.argv = argv.data();
    request.envp = env != nullptr ? envp.data() : nullptr;
    if (output_fd >= 0 && output_fd != 1) request.placements = {&output, 1};
    request.null_stdin = true;
    request.die_with_parent = true;
    const ChildStart child = start_with_pipes(request, pipes, FailedChild::kReap);
    if (child.pid < 0) {
        errno = child.error;
        return false;
    }
    // Set only once the child runs, so a failed start leaves pid_ and the pipe members as they
    // were.
    pid_ = child.pid;
    cmd_ = std::move(cmd.own());
    data_ = std::move(data.own());
    // A wait set before start() found no pipes to switch, so they are switched here.
    if (wait_) {
        set_nonblocking(cmd_.get(), true);
        set_nonblocking(data_.get(), true);
    }
    return true;
}

void ModuleProcess::set_wait(FdWait wait) {
    wait_ = std::move(wait);
    for (int fd : {cmd_.get(), data_.get()}) {
        // An empty wait puts open pipes back to blocking.
        if (fd >= 0) set_nonblocking(fd, static_cast<bool>(wait_));
    }
}

bool ModuleProcess::write_to(const Fd& pipe, const void* bytes, size_t count) {
    if (pipe.get() < 0) return false;
    return write_all(pipe.get(), bytes, count, TransferStop{nullptr, wait_ ? &wait_ : nullptr});
}

bool ModuleProcess::write_command(const void* bytes, size_t count) {
    return write_to(cmd_, bytes, count);
}

bool ModuleProcess::write_data(const void* bytes, size_t count) {
    return write_to(data_, bytes, count);
}

bool ModuleProcess::lend_data(const void* bytes, size_t count) {
    const int fd = data_.get();
    if (fd < 0) return false;
    auto* p = static_cast<const unsigned char*>(bytes);
    while (count > 0) {
        iovec iov{const_cast<unsigned char*>(p), count};
        // Without a wait this sleeps until the pipe has room; with one it fails with EAGAIN and
        // wait_ does the waiting.
        const ssize_t n = vmsplice(fd, &iov, 1, wait_ ? SPLICE_F_NONBLOCK : 0);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EAGAIN && wait_) {
            if (!wait_(fd, POLLOUT)) return false;
            continue;
        }
        // No lending here: p and count have moved on, so only the bytes not yet taken are copied.
        if (n < 0 && (errno == EINVAL || errno == ENOSYS)) return write_to(data_, p, count);
        if (n <= 0) return false;
        p += n;
        count -= static_cast<size_t>(n);
    }
    return true;
}

bool ModuleProcess::write_both(const std::string& command_bytes, const std::string& data_bytes) {
    const int cmd_fd = cmd_.get(), data_fd = data_.get();
    if (cmd_fd < 0 || data_fd < 0) return false;
    struct Run {
        int fd;
        const std::string& bytes;
        size_t done;
    } runs[2] = {{cmd_fd, command_bytes, 0}, {data_fd, data_bytes, 0}};
    // Needed even without a wait: a blocking write to one full pipe would keep the other from
    // being fed, and the module may be waiting for that other one.
    for (Run& r : runs) set_nonblocking(r.fd, true);
    bool ok = true;
    while (ok && (runs[0].done < command_bytes.size() || runs[1].done < data_bytes.size())) {
        pollfd fds[2];
        nfds_t n = 0;
        for (Run& r : runs) {
            // A finished run is left out, since its writable pipe would make poll return at once
            // with nothing to do.
            if (r.done < r.bytes.size()) fds[n++] = pollfd{r.fd, POLLOUT, 0};
        }
        if (poll(fds, n, -1) < 0) {
            ok = errno == EINTR;
            continue;
        }
        for (nfds_t i = 0; i < n && ok; ++i) {
            // Error flags count too: with the reader gone, the write below fails and ends the
            // loop.
            if (fds[i].revents == 0) continue;
            // Matched by descriptor, because with one run finished the other sits at index 0
            // whichever it is.
            Run& r = fds[i].fd == cmd_fd ? runs[0] : runs[1];
            ssize_t w = write(r.fd, r.bytes.data() + r.done, r.bytes.size() - r.done);
            if (w > 0)
                r.done += static_cast<size_t>(w);
            else if (!(w < 0 && (errno == EAGAIN || errno == EINTR)))
                ok = false;
        }
    }
    // Done after a failure as well, so later writes find the mode that wait_ calls for.
    for (Run& r : runs) set_nonblocking(r.fd, static_cast<bool>(wait_));
    return ok;
}

int ModuleProcess::finish() {
    // Closing comes before waiting: a module still reading would otherwise never see the end of
    // its input, and the wait could last forever.
    cmd_.reset();
    data_.reset();
    // A second call, such as the destructor's after an explicit finish(), ends here.
    if (pid_ < 0) return -1;
    const int status = child_exit_code(wait_child(pid_));
    pid_ = -1;
    return status;
}

int ModuleProcess::kill_and_finish() {
    // The test matters because kill() with -1 signals every process the caller may signal.
    if (pid_ > 0) kill(pid_, SIGKILL);
    return finish();
}
