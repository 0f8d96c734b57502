// SPDX-License-Identifier: Apache-2.0
// start_child against child_report, a program that writes down what it
// inherited: whatever the parent ignores, blocks or leaves open, the child
// starts clean with only the descriptors it is given, in their places; a
// failed exec is reported; the child dies with its parent, leads or joins a
// process group when asked; a parent that ignores SIGCHLD can still wait for
// it.
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "child_start.h"
#include "process_view.h"
#include "scoped_env.h"
#include "temp_dir.h"

namespace {

using kvproc_view::ProcessView;

// A report folder for one test, named by KV_CHILD_REPORT while it lives.
class ReportDir {
  public:
    ProcessView report_of(pid_t pid) const {
        return kvproc_view::parse_view(
            kvproc_view::read_text(dir_.file("child_report-" + std::to_string(pid))));
    }

  private:
    kvtest::TempDir dir_;
    kvtest::ScopedEnv env_{"KV_CHILD_REPORT", dir_.path()};
};

int exit_status(pid_t pid) {
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// The link target of one of our descriptors ("pipe:[inode]" and the like).
std::string target_of(int fd) {
    return kvproc_view::view_process(getpid()).fds[fd];
}

// The test process ignores, blocks and leaves open what a careless parent
// would; undone at the end of the scope.
class CarelessParent {
  public:
    CarelessParent() {
        signal(SIGPIPE, SIG_IGN);
        signal(SIGHUP, SIG_IGN);
        sigset_t block;
        sigemptyset(&block);
        sigaddset(&block, SIGUSR1);
        sigaddset(&block, SIGTERM);
        pthread_sigmask(SIG_BLOCK, &block, &previous_);
        stray_ = open("/dev/zero", O_RDONLY);  // not close-on-exec
    }
    ~CarelessParent() {
        close(stray_);
        pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
        signal(SIGHUP, SIG_DFL);
    }
    int stray() const { return stray_; }

  private:
    sigset_t previous_{};
    int stray_ = -1;
};

ChildStart start_report(std::span<const ChildPlacement> placements, bool null_stdin,
                        bool die_with_parent, ChildLimits limits = {}) {
    static char path[] = KV_CHILD_REPORT_PROGRAM;
    char* argv[] = {path, nullptr};
    ChildRequest request;
    request.path = path;
    request.argv = argv;
    request.placements = placements;
    request.null_stdin = null_stdin;
    request.die_with_parent = die_with_parent;
    request.limits = limits;
    return start_child(request);
}

TEST(ChildStart, ChildStartsCleanWithOnlyItsDescriptors) {
    ReportDir reports;
    CarelessParent parent;
    int kept[2], moved[2];
    ASSERT_EQ(pipe2(kept, O_CLOEXEC), 0);
    ASSERT_EQ(pipe2(moved, O_CLOEXEC), 0);
    const int moved_to = 40;
    const ChildPlacement placements[] = {{kept[0], kept[0]}, {moved[1], moved_to}};
    // 128 TiB: a real number to find in the child, but no bound for a
    // sanitizer's reservations.
    const ChildLimits limits{30, uint64_t{1} << 47};
    const ChildStart child = start_report(placements, true, true, limits);
    ASSERT_GT(child.pid, 0);
    EXPECT_EQ(child.error, 0);
    EXPECT_EQ(exit_status(child.pid), 0);

    const ProcessView view = reports.report_of(child.pid);
    ASSERT_TRUE(view.ok);
    EXPECT_EQ(view.sig_ignored, 0u) << std::hex << view.sig_ignored;
    EXPECT_EQ(view.sig_blocked, 0u) << std::hex << view.sig_blocked;
    std::vector<int> fds;
    for (const auto& [fd, target] : view.fds) fds.push_back(fd);
    EXPECT_EQ(fds, (std::vector<int>{0, 1, 2, kept[0], moved_to}));
    EXPECT_EQ(view.fds.at(0), "/dev/null");
    EXPECT_EQ(view.fds.at(kept[0]), target_of(kept[0]));
    EXPECT_EQ(view.fds.at(moved_to), target_of(moved[1]));
    EXPECT_EQ(view.facts.at("pdeathsig"), std::to_string(SIGKILL));
    EXPECT_EQ(view.facts.at("cpu"), "30");
    EXPECT_EQ(view.facts.at("as"), std::to_string(uint64_t{1} << 47));
    for (int fd : {kept[0], kept[1], moved[0], moved[1]}) close(fd);
}

TEST(ChildStart, PlacementsThatSwapNumbersLandWhereAsked) {
    ReportDir reports;
    int a[2], b[2];
    ASSERT_EQ(pipe2(a, O_CLOEXEC), 0);
    ASSERT_EQ(pipe2(b, O_CLOEXEC), 0);
    const ChildPlacement swap[] = {{a[0], b[0]}, {b[0], a[0]}, {a[1], 1}};
    const ChildStart child = start_report(swap, false, false);
    ASSERT_GT(child.pid, 0);
    EXPECT_EQ(exit_status(child.pid), 0);
    const ProcessView view = reports.report_of(child.pid);
    ASSERT_TRUE(view.ok);
    EXPECT_EQ(view.fds.at(b[0]), target_of(a[0]));
    EXPECT_EQ(view.fds.at(a[0]), target_of(b[0]));
    EXPECT_EQ(view.fds.at(1), target_of(a[1]));
    EXPECT_EQ(view.facts.at("pdeathsig"), "0");
    for (int fd : {a[0], a[1], b[0], b[1]}) close(fd);
}

// A chain of children in one group of their own, signalled as one.
TEST(ChildStart, ChildLeadsOrJoinsAProcessGroup) {
    ReportDir reports;
    char sleep_path[] = "/bin/sleep", seconds[] = "60";
    char* sleep_argv[] = {sleep_path, seconds, nullptr};
    ChildRequest lead;
    lead.path = sleep_path;
    lead.argv = sleep_argv;
    lead.process_group = 0;
    const ChildStart leader = start_child(lead);
    ASSERT_GT(leader.pid, 0);
    ASSERT_EQ(leader.error, 0);
    EXPECT_EQ(getpgid(leader.pid), leader.pid);

    static char path[] = KV_CHILD_REPORT_PROGRAM;
    char* argv[] = {path, nullptr};
    ChildRequest join;
    join.path = path;
    join.argv = argv;
    join.process_group = leader.pid;
    const ChildStart member = start_child(join);
    ASSERT_GT(member.pid, 0);
    EXPECT_EQ(member.error, 0);
    EXPECT_EQ(exit_status(member.pid), 0);
    EXPECT_EQ(reports.report_of(member.pid).facts.at("pgid"), std::to_string(leader.pid));

    // The default stays in the caller's group.
    const ChildStart plain = start_report({}, false, false);
    ASSERT_GT(plain.pid, 0);
    EXPECT_EQ(exit_status(plain.pid), 0);
    EXPECT_EQ(reports.report_of(plain.pid).facts.at("pgid"), std::to_string(getpgrp()));

    ASSERT_EQ(kill(-leader.pid, SIGTERM), 0);
    EXPECT_EQ(exit_status(leader.pid), 128 + SIGTERM);
}

TEST(ChildStart, FailedExecIsReportedAndTheChildEndsWithTheFailureStatus) {
    char path[] = "/nonexistent/program";
    char* argv[] = {path, nullptr};
    ChildRequest request;
    request.path = path;
    request.argv = argv;
    request.failure_status = 44;
    const ChildStart child = start_child(request);
    ASSERT_GT(child.pid, 0);
    EXPECT_EQ(child.error, ENOENT);
    EXPECT_EQ(exit_status(child.pid), 44);

    request.path = "/dev/null";  // not executable
    const ChildStart denied = start_child(request);
    ASSERT_GT(denied.pid, 0);
    EXPECT_EQ(denied.error, EACCES);
    EXPECT_EQ(exit_status(denied.pid), 44);
}

TEST(ChildStart, AParentThatIgnoresSigchldCanStillWait) {
    ReportDir reports;
    signal(SIGCHLD, SIG_IGN);
    const ChildStart child = start_report({}, false, false);
    ASSERT_GT(child.pid, 0);
    // Without the disposition restored the kernel reaps the child and the
    // wait fails with ECHILD.
    EXPECT_EQ(exit_status(child.pid), 0);
    signal(SIGCHLD, SIG_DFL);
}

TEST(ChildStart, ChildDiesWithItsParent) {
    // Orphans come to this process, so the killed child can be waited for.
    ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    int pid_pipe[2];
    ASSERT_EQ(pipe(pid_pipe), 0);
    const pid_t middle = fork();
    if (middle == 0) {
        char path[] = "/bin/sleep", seconds[] = "60";
        char* argv[] = {path, seconds, nullptr};
        ChildRequest request;
        request.path = path;
        request.argv = argv;
        request.die_with_parent = true;
        const ChildStart child = start_child(request);
        if (write(pid_pipe[1], &child.pid, sizeof child.pid) < 0) _exit(2);
        _exit(child.pid > 0 && child.error == 0 ? 0 : 1);
    }
    close(pid_pipe[1]);
    pid_t grandchild = -1;
    ASSERT_EQ(read(pid_pipe[0], &grandchild, sizeof grandchild),
              static_cast<ssize_t>(sizeof grandchild));
    close(pid_pipe[0]);
    ASSERT_EQ(exit_status(middle), 0);
    ASSERT_GT(grandchild, 0);
    // The parent is gone: the child was sent SIGKILL and comes to us.
    EXPECT_EQ(exit_status(grandchild), 128 + SIGKILL);
    prctl(PR_SET_CHILD_SUBREAPER, 0);
}

}  // namespace
