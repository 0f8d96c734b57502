// SPDX-License-Identifier: Apache-2.0
// Interrupting a thread of the test process while it sleeps in a given
// system call, as a signal would interrupt a program's blocked read, write
// or wait: SIGUSR1 with a handler installed without SA_RESTART, so the call
// fails with EINTR unless the code under test resumes it.
#pragma once

#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

namespace kvtest {

/// The calling thread's id, for blocked_in and interrupt.
inline pid_t thread_id() {
    return static_cast<pid_t>(syscall(SYS_gettid));
}

/// True once thread `tid` of this process sleeps in system call `number`
/// (looked at for up to five seconds).
inline bool blocked_in(pid_t tid, long number) {
    const std::string path = "/proc/self/task/" + std::to_string(tid) + "/syscall";
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < deadline) {
        std::ifstream in(path);
        long current = -1;
        if (in >> current && current == number) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
}

/// SIGUSR1 handled without SA_RESTART while it lives; the handler only sets
/// `raised`.
class InterruptingSignal {
  public:
    InterruptingSignal() {
        struct sigaction action {};
        action.sa_handler = [](int) { raised = 1; };
        sigemptyset(&action.sa_mask);
        sigaction(SIGUSR1, &action, &previous_);
        raised = 0;
    }
    ~InterruptingSignal() { sigaction(SIGUSR1, &previous_, nullptr); }
    InterruptingSignal(const InterruptingSignal&) = delete;
    InterruptingSignal& operator=(const InterruptingSignal&) = delete;

    /// Sends the signal to thread `tid` of this process.
    static void interrupt(pid_t tid) { syscall(SYS_tgkill, getpid(), tid, SIGUSR1); }

    static inline volatile sig_atomic_t raised = 0;

  private:
    struct sigaction previous_ {};
};

}  // namespace kvtest
