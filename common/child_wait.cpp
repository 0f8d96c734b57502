// SPDX-License-Identifier: Apache-2.0
#include "child_wait.h"

#include <sys/wait.h>

#include <cerrno>
#include <thread>

namespace {

// How often wait_child_until looks at a child that has not ended yet.
constexpr auto kPollInterval = std::chrono::milliseconds(20);

}  // namespace

int wait_child(pid_t pid, rusage* usage) {
    int status = 0;
    pid_t got;
    do {
        got = wait4(pid, &status, 0, usage);
    } while (got < 0 && errno == EINTR);
    return got < 0 ? -1 : status;
}

int wait_child_until(pid_t pid, std::chrono::steady_clock::time_point deadline) {
    for (;;) {
        int status = 0;
        const pid_t got = waitpid(pid, &status, WNOHANG);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return -1;
        if (got > 0) return status;
        // Tested only after waitpid has looked, so a deadline already past still collects a child
        // that has ended. The sleep isn't shortened to fit, so the answer can come about one poll
        // interval late.
        if (std::chrono::steady_clock::now() >= deadline) return kChildStillRunning;
        std::this_thread::sleep_for(kPollInterval);
    }
}

int child_exit_code(int wait_status) {
    if (wait_status < 0) return -1;
    // Exit status 3 gives 3; an end by SIGKILL (9) gives 137.
    return WIFSIGNALED(wait_status) ? 128 + WTERMSIG(wait_status) : WEXITSTATUS(wait_status);
}

ChildStart reap_failed_start(ChildStart started) {
    // A negative pid means fork made no child, so there is nothing to reap.
    if (started.pid < 0 || started.error == 0) return started;
    wait_child(started.pid);
    started.pid = -1;
    return started;
}
