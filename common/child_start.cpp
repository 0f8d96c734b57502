// SPDX-License-Identifier: Apache-2.0
// Everything the child needs (pipe, /dev/null, limits, placements) is made
// before fork; after it the child only moves descriptors, sets limits,
// resets signals and execs. Signals are blocked around fork so that no
// handler of the caller runs in the child before its dispositions are reset.
#include "child_start.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

#include "owned_fd.h"
#include "read_write_all.h"

extern char** environ;

namespace {

// A limit as the child will set it, or none.
struct PreparedLimit {
    bool set = false;
    rlimit value{};
};

struct Prepared {
    ChildPlacement placements[kMaxChildPlacements + 1];
    std::size_t count = 0;
    int lowest_free = 3;  // above every target: where sources are parked
    int report = -1;      // write end of the exec report pipe
    pid_t parent = -1;
    PreparedLimit cpu;
    PreparedLimit address;
};

// A child whose parent leaves SIGCHLD ignored is reaped by the kernel and
// cannot be waited for; SA_NOCLDWAIT has the same effect.
void keep_children_waitable() {
    struct sigaction current {};
    if (sigaction(SIGCHLD, nullptr, &current) != 0) return;
    if (current.sa_handler == SIG_IGN) {
        struct sigaction dfl {};
        dfl.sa_handler = SIG_DFL;
        sigemptyset(&dfl.sa_mask);
        sigaction(SIGCHLD, &dfl, nullptr);
    } else if ((current.sa_flags & SA_NOCLDWAIT) != 0) {
        current.sa_flags &= ~SA_NOCLDWAIT;
        sigaction(SIGCHLD, &current, nullptr);
    }
}

// `want` (0: none) capped at the caller's hard limit, which a child may not raise.
PreparedLimit prepare_limit(int resource, uint64_t want, uint64_t grace) {
    PreparedLimit limit;
    rlimit current{};
    if (want == 0 || getrlimit(resource, &current) != 0) return limit;
    const rlim_t hard = current.rlim_max;
    const rlim_t soft = want < hard ? static_cast<rlim_t>(want) : hard;
    const rlim_t with_grace = want + grace < hard ? static_cast<rlim_t>(want + grace) : hard;
    limit.set = true;
    limit.value = rlimit{soft, with_grace};
    return limit;
}

[[noreturn]] void fail_child(int report, int error, int status) {
    if (write(report, &error, sizeof error) < 0) _exit(status);
    _exit(status);
}

// Marks every descriptor from `first` on close-on-exec.
void close_on_exec_from(int first) {
    if (close_range(static_cast<unsigned>(first), ~0U, CLOSE_RANGE_CLOEXEC) == 0) return;
    rlimit files{};
    int last = 65536;
    if (getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < static_cast<rlim_t>(last))
        last = static_cast<int>(files.rlim_cur);
    for (int fd = first; fd < last; ++fd) fcntl(fd, F_SETFD, FD_CLOEXEC);
}

[[noreturn]] void run_child(const ChildRequest& request, Prepared& p) {
    const int status = request.failure_status;
    if (request.die_with_parent) {
        if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) fail_child(p.report, errno, status);
        // The parent may have gone before the death signal was armed.
        if (getppid() != p.parent) _exit(status);
    }
    if (request.process_group >= 0 && setpgid(0, request.process_group) != 0)
        fail_child(p.report, errno, status);
    int report = p.report;
    if (report < p.lowest_free) {
        report = fcntl(report, F_DUPFD_CLOEXEC, p.lowest_free);
        if (report < 0) _exit(status);
    }
    // Every source moves above all targets first, so that no dup2 into a
    // target can overwrite a source still to be placed.
    int sources[kMaxChildPlacements + 1];
    for (std::size_t i = 0; i < p.count; ++i) {
        const ChildPlacement& place = p.placements[i];
        sources[i] =
            place.fd == place.target ? place.fd : fcntl(place.fd, F_DUPFD_CLOEXEC, p.lowest_free);
        if (sources[i] < 0) fail_child(report, errno, status);
    }
    close_on_exec_from(3);
    for (std::size_t i = 0; i < p.count; ++i) {
        const int target = p.placements[i].target;
        const bool placed = sources[i] == target ? fcntl(target, F_SETFD, 0) == 0
                                                 : dup2(sources[i], target) == target;
        if (!placed) fail_child(report, errno, status);
    }
    if (p.cpu.set && setrlimit(RLIMIT_CPU, &p.cpu.value) != 0) fail_child(report, errno, status);
    if (p.address.set && setrlimit(RLIMIT_AS, &p.address.value) != 0)
        fail_child(report, errno, status);
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    for (int sig = 1; sig < NSIG; ++sig) {
        if (sig != SIGKILL && sig != SIGSTOP) sigaction(sig, &dfl, nullptr);
    }
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    execve(request.path, request.argv, request.envp != nullptr ? request.envp : environ);
    fail_child(report, errno, status);
}

// The placements of the request, plus /dev/null on 0 when asked; false
// for a request the child could not carry out.
bool prepare_placements(const ChildRequest& request, int null_fd, Prepared& p) {
    if (request.placements.size() > kMaxChildPlacements) return false;
    bool stdin_placed = false;
    for (const ChildPlacement& place : request.placements) {
        if (place.fd < 0 || place.target < 0 || place.target >= INT_MAX - 1) return false;
        for (std::size_t i = 0; i < p.count; ++i) {
            if (p.placements[i].target == place.target) return false;
        }
        stdin_placed = stdin_placed || place.target == 0;
        p.placements[p.count++] = place;
        if (place.target + 1 > p.lowest_free) p.lowest_free = place.target + 1;
    }
    if (null_fd >= 0 && !stdin_placed) p.placements[p.count++] = ChildPlacement{null_fd, 0};
    return true;
}

}  // namespace

ChildStart start_child(const ChildRequest& request) {
    ChildStart started;
    if (request.path == nullptr || request.argv == nullptr) {
        started.error = EINVAL;
        return started;
    }
    keep_children_waitable();
    Fd null_fd;
    if (request.null_stdin) {
        null_fd = Fd(open("/dev/null", O_RDONLY | O_CLOEXEC));
        if (null_fd.get() < 0) {
            started.error = errno;
            return started;
        }
    }
    Prepared p;
    if (!prepare_placements(request, null_fd.get(), p)) {
        started.error = EINVAL;
        return started;
    }
    // A CPU limit is a soft limit (SIGXCPU); the hard one follows a little
    // later for a program that catches SIGXCPU.
    p.cpu = prepare_limit(RLIMIT_CPU, request.limits.cpu_seconds, 2);
    p.address = prepare_limit(RLIMIT_AS, request.limits.address_bytes, 0);
    Fd report_read, report_write;
    if (!make_pipe(&report_read, &report_write)) {
        started.error = errno;
        return started;
    }
    p.report = report_write.get();
    p.parent = getpid();

    sigset_t all, previous;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &previous);
    const pid_t pid = fork();
    if (pid == 0) run_child(request, p);
    const int fork_error = errno;
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    report_write.reset();
    null_fd.reset();
    if (pid < 0) {
        started.error = fork_error;
        return started;
    }
    started.pid = pid;
    // The pipe ends without a byte when exec succeeds (close-on-exec).
    int child_error = 0;
    const std::size_t got = read_all(report_read.get(), &child_error, sizeof child_error);
    report_read.reset();
    if (got == sizeof child_error) started.error = child_error != 0 ? child_error : EINVAL;
    return started;
}
