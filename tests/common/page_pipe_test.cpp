// SPDX-License-Identifier: Apache-2.0
#include "page_pipe.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include <gtest/gtest.h>

namespace {

// Checks how far enlarge_pipe grows a pipe's buffer and which limits parse_pipe_max_size accepts.
// system_max reads the kernel's limit through that same parser, and tests derive expected sizes
// from it. Pipe closes both its ends at scope end; either end can be given to enlarge_pipe.
struct Pipe {
    int fd[2] = {-1, -1};
    Pipe() { EXPECT_EQ(pipe2(fd, O_CLOEXEC), 0); }
    ~Pipe() {
        for (int f : fd) close(f);
    }
};

// A file that cannot be read leaves the text empty, which parses to 0 and stops the calling test
// at its ASSERT_GT.
int system_max() {
    std::ifstream in("/proc/sys/fs/pipe-max-size");
    std::string text;
    std::getline(in, text);
    return parse_pipe_max_size(text);
}

}  // namespace

TEST(PagePipe, EnlargesUpToTheSystemLimitOrTheCallersCap) {
    const int max = system_max();
    ASSERT_GT(max, 0);
    Pipe a, b;
    const int got = enlarge_pipe(a.fd[1]);
    EXPECT_EQ(got, fcntl(a.fd[1], F_GETPIPE_SZ));
    EXPECT_EQ(got, std::min(kPagePipeBytes, max));
    EXPECT_EQ(enlarge_pipe(b.fd[0], kPagePipeBytes, 256 * 1024), 256 * 1024);
    // Never shrinks a pipe.
    EXPECT_EQ(enlarge_pipe(a.fd[0], 4096), got);
}

TEST(PagePipe, NoPipeIsLeftAlone) {
    const int fd = open("/dev/null", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(enlarge_pipe(fd), -1);
    close(fd);
    EXPECT_EQ(enlarge_pipe(-1), -1);
}

// An unprivileged user may not go over pipe-max-size: the kernel says EPERM,
// and the pipe gets the largest size it allows instead.
TEST(PagePipe, RefusedSizeFallsBackToOneTheKernelAllows) {
    const int max = system_max();
    ASSERT_GT(max, 0);
    // The child gives up root for good, which the test process itself must not do.
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        if (geteuid() == 0 && setuid(65534) != 0) _exit(77);
        int fd[2];
        if (pipe(fd) != 0) _exit(2);
        // The cap is raised too, so that only the kernel refuses: with a limit of 1048576 this
        // asks for 8388608 and must get 1048576.
        const int got = enlarge_pipe(fd[1], max * 8, max * 8);
        _exit(got == max ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "cannot drop privileges";
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(PagePipe, ParsesTheSystemLimit) {
    // Values from 4096 to 1 << 30 are accepted, with or without a newline; 4095, 1073741825 and
    // malformed text give 0.
    const struct {
        const char* text;
        int value;
    } rows[] = {{"1048576\n", 1048576}, {"4096", 4096},    {"1073741824\n", 1 << 30},
                {"4095\n", 0},          {"1073741825", 0}, {"", 0},
                {"12x\n", 0},           {"-1\n", 0},       {"99999999999999999999", 0}};
    for (const auto& row : rows) {
        EXPECT_EQ(parse_pipe_max_size(row.text), row.value) << row.text;
    }
}
