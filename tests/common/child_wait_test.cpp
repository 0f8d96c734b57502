// SPDX-License-Identifier: Apache-2.0
// wait_child and wait_child_until: the exit code of a child as the programs
// report it (128 + signal for a killed one), a wait that a signal
// interrupts goes on, and a wait with a deadline leaves a child that still
// runs for the caller to stop.
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>

#include <cerrno>
#include <chrono>
#include <future>
#include <string>

#include <gtest/gtest.h>

#include "blocked_thread.h"
#include "child_start.h"
#include "child_wait.h"

namespace {

using Clock = std::chrono::steady_clock;
using kvtest::InterruptingSignal;

pid_t start_shell(const char* script) {
    char sh[] = "/bin/sh", c[] = "-c";
    char* argv[] = {sh, c, const_cast<char*>(script), nullptr};
    ChildRequest request;
    request.path = sh;
    request.argv = argv;
    request.null_stdin = true;
    const ChildStart child = start_child(request);
    EXPECT_EQ(child.error, 0);
    return child.pid;
}

TEST(ChildWait, ExitCodes) {
    const struct {
        const char* script;
        int code;
    } cases[] = {{"exit 0", 0},
                 {"exit 3", 3},
                 {"kill -TERM $$", 128 + SIGTERM},
                 {"kill -KILL $$", 128 + SIGKILL}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        EXPECT_EQ(child_exit_code(wait_child(start_shell(c.script))), c.code);
    }
    EXPECT_EQ(child_exit_code(-1), -1);
    EXPECT_EQ(wait_child(getpid()), -1) << "not a child";
    EXPECT_EQ(errno, ECHILD);
    EXPECT_EQ(wait_child_until(getpid(), Clock::now()), -1);
}

// Kills a child that a failed assertion would leave running (one that has
// been waited for is left alone: its pid may be another process's by now).
struct KillOnExit {
    pid_t pid;
    ~KillOnExit() {
        siginfo_t info{};
        const bool running =
            waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
            info.si_pid == 0;
        if (running) kill(pid, SIGKILL);
    }
};

TEST(ChildWait, InterruptedWaitGoesOn) {
    const InterruptingSignal signal;
    const pid_t child = start_shell("exec sleep 30");
    std::promise<pid_t> tid;
    auto status = std::async(std::launch::async, [&] {
        tid.set_value(kvtest::thread_id());
        return wait_child(child);
    });
    const KillOnExit guard{child};  // before the wait's thread is joined
    const pid_t thread = tid.get_future().get();
    ASSERT_TRUE(kvtest::blocked_in(thread, SYS_wait4));
    InterruptingSignal::interrupt(thread);
    while (InterruptingSignal::raised == 0) std::this_thread::yield();
    ASSERT_TRUE(kvtest::blocked_in(thread, SYS_wait4)) << "the wait gave up";
    kill(child, SIGTERM);
    EXPECT_EQ(child_exit_code(status.get()), 128 + SIGTERM);
}

TEST(ChildWait, DeadlineLeavesARunningChildToTheCaller) {
    const pid_t sleeper = start_shell("exec sleep 30");
    EXPECT_EQ(wait_child_until(sleeper, Clock::now() + std::chrono::milliseconds(50)),
              kChildStillRunning);
    EXPECT_EQ(kill(sleeper, 0), 0) << "still there, not reaped";
    kill(sleeper, SIGKILL);
    EXPECT_EQ(child_exit_code(wait_child(sleeper)), 128 + SIGKILL);

    const pid_t quick = start_shell("exit 5");
    EXPECT_EQ(child_exit_code(wait_child_until(quick, Clock::now() + std::chrono::seconds(30))), 5);
}

}  // namespace
