// SPDX-License-Identifier: Apache-2.0
// start_with_pipes: the child finds its pipe ends at the numbers asked for
// (or at their own), the caller is left with its own ends only, and a child
// whose program cannot run is reaped or handed back as asked.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "child_pipes.h"
#include "child_wait.h"
#include "read_write_all.h"

namespace {

using Direction = ChildPipe::Direction;

// A request to run `args` (the program first), which it keeps alive.
class Command {
  public:
    explicit Command(std::vector<std::string> args) : args_(std::move(args)) {
        for (std::string& arg : args_) argv_.push_back(arg.data());
        argv_.push_back(nullptr);
        request.path = argv_[0];
        request.argv = argv_.data();
    }
    Command(const Command&) = delete;
    Command& operator=(const Command&) = delete;

    ChildRequest request;

  private:
    std::vector<std::string> args_;
    std::vector<char*> argv_;
};

// The child reads a line on 0 and answers on 5 and on the number its
// command line names; the caller then holds only its own ends.
TEST(ChildPipes, ChildEndsArePlacedAndClosedInTheCaller) {
    ChildPipe pipes[3];
    ChildPipe& input = pipes[0];
    ChildPipe& answer = pipes[1];
    ChildPipe& same = pipes[2];
    ASSERT_TRUE(input.open(Direction::kToChild, STDIN_FILENO));
    ASSERT_TRUE(answer.open(Direction::kFromChild, 5));
    ASSERT_TRUE(same.open(Direction::kFromChild));
    const int same_number = same.child_fd();
    const Command shell({"/bin/sh", "-c", "read line; echo \"got $line\" >&5; echo same >&\"$1\"",
                         "sh", std::to_string(same_number)});
    const ChildStart child = start_with_pipes(shell.request, pipes, FailedChild::kKeep);
    ASSERT_GT(child.pid, 0);
    EXPECT_EQ(child.error, 0);
    for (const ChildPipe& p : pipes) EXPECT_EQ(p.child_fd(), -1);
    EXPECT_EQ(fcntl(same_number, F_GETFD), -1) << "the child's end is closed here";
    for (ChildPipe& p : pipes) EXPECT_EQ(fcntl(p.own().get(), F_GETFD), FD_CLOEXEC);

    ASSERT_TRUE(write_all(input.own().get(), "hello\n"));
    input.own().reset();
    char got[32] = {};
    EXPECT_EQ(std::string(got, read_all(answer.own().get(), got, sizeof got)), "got hello\n");
    EXPECT_EQ(std::string(got, read_all(same.own().get(), got, sizeof got)), "same\n");
    EXPECT_EQ(child_exit_code(wait_child(child.pid)), 0);
}

TEST(ChildPipes, AProgramThatCannotRunIsReapedOrHandedBack) {
    for (const FailedChild failed : {FailedChild::kReap, FailedChild::kKeep}) {
        ChildPipe pipes[1];
        ASSERT_TRUE(pipes[0].open(Direction::kFromChild, STDOUT_FILENO));
        Command missing({"/nonexistent/program"});
        missing.request.failure_status = 99;
        const ChildStart child = start_with_pipes(missing.request, pipes, failed);
        EXPECT_EQ(child.error, ENOENT);
        EXPECT_EQ(pipes[0].child_fd(), -1);
        if (failed == FailedChild::kReap) {
            EXPECT_EQ(child.pid, -1);
            EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1) << "no child left behind";
            EXPECT_EQ(errno, ECHILD);
        } else {
            ASSERT_GT(child.pid, 0);
            EXPECT_EQ(child_exit_code(wait_child(child.pid)), 99);
        }
    }
}

TEST(ChildPipes, TooManyPlacementsStartNothing) {
    const ChildPlacement placements[kMaxChildPlacements] = {{0, 10}, {0, 11}, {0, 12}, {0, 13},
                                                            {0, 14}, {0, 15}, {0, 16}, {0, 17}};
    ChildPipe pipes[1];
    ASSERT_TRUE(pipes[0].open(Direction::kToChild));
    Command shell({"/bin/sh"});
    shell.request.placements = placements;
    const ChildStart child = start_with_pipes(shell.request, pipes, FailedChild::kKeep);
    EXPECT_EQ(child.pid, -1);
    EXPECT_EQ(child.error, EINVAL);
    EXPECT_EQ(pipes[0].child_fd(), -1);
}

}  // namespace
