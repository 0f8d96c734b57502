// SPDX-License-Identifier: Apache-2.0
// Module processes against the stand-in programs: the probe's three outcomes,
// the command lines the modules are started with, termination and SIGTERM.
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "kvpk_test_support.h"
#include "kvproc_process.h"

namespace {

int wait_status(pid_t pid) {
    int status = -1;
    EXPECT_EQ(waitpid(pid, &status, 0), pid);
    return status;
}

TEST(ModuleProbe, TellsInstalledFromMissing) {
    KV_REQUIRE_STAND_IN();
    const std::pair<const char*, int> cases[] = {
        {"", 1},              // runs and exits 0
        {"absent", 0},        // exits 44, as the probe child does when exec fails
        {"probe-signal", 1},  // killed by a signal: counts as installed
    };
    for (const auto& [fault, expected] : cases) {
        kvtest::StandInEnv env(fault);
        EXPECT_EQ(kvprocProbeModule(), expected) << fault;
    }
}

// A failed exec means "no module" only when the program is missing or no
// program; a shortage of resources must not send the job raw.
TEST(ModuleProbe, ExecErrorsThatMeanNoModule) {
    for (int error :
         {ENOENT, ENOTDIR, ELOOP, ENAMETOOLONG, EACCES, EPERM, ENOEXEC, ELIBBAD, EISDIR})
        EXPECT_TRUE(kvproc_exec_error_means_absent(error)) << std::strerror(error);
    for (int error : {EAGAIN, ENOMEM, EMFILE, ENFILE, ETXTBSY, EIO, E2BIG, EINVAL, 0})
        EXPECT_FALSE(kvproc_exec_error_means_absent(error)) << std::strerror(error);
}

TEST(ModuleStart, RenderModuleGetsItsArgumentsAndExitsOn240) {
    KV_REQUIRE_STAND_IN();
    kvtest::StandInEnv env;
    pid_t pid = 0;
    kvprocPipes pipes{};
    ASSERT_EQ(kvprocStartModule(&pid, &pipes, 3, 1), 0);
    ASSERT_GT(pid, 0);
    ASSERT_EQ(kvprocWriteCommand(pipes, 1, nullptr, 0), 0);
    EXPECT_EQ(kvprocReadResponse(pipes, 1, nullptr, nullptr), 0);
    ASSERT_EQ(kvprocWriteCommand(pipes, 240, nullptr, 0), 0);
    const int status = wait_status(pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(env.log(), (std::vector<std::string>{"start zqrendermodule format=3 argc=6",
                                                   "cmd 1 len 0", "cmd 240 len 0", "exit"}));
    for (int fd : {pipes.cmd_fd, pipes.res_fd, pipes.dat_fd}) close(fd);
}

TEST(ModuleStart, BidiModuleGetsTheOptionList) {
    KV_REQUIRE_STAND_IN();
    kvtest::StandInEnv env;
    pid_t pid = 0;
    kvprocPipes pipes{};
    ASSERT_EQ(kvprocStartBidiModule(&pid, &pipes, 7, 1, "a=1,b=2"), 0);
    const unsigned char payload[4] = {};
    ASSERT_EQ(kvprocWriteCommand(pipes, 240, payload, sizeof payload), 0);
    const int status = wait_status(pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(env.log().front(), "start zqbidimodule format=7 argc=7 opt_list=a=1,b=2");
    for (int fd : {pipes.cmd_fd, pipes.res_fd, pipes.dat_fd}) close(fd);
}

// Run by hand, the stand-ins say what they are; the probe's run without
// arguments stays silent.
TEST(StandInModules, AnswerHelpAndVersionAndNameABadArgument) {
    KV_REQUIRE_STAND_IN();
    struct Row {
        const char* program;
        const char* args;
        int status;
        std::string out;  // the start of standard output
        std::string err;  // the start of standard error
    } rows[] = {
        {KV_ZQRENDERMODULE, "--help", 0, "Usage: zqrendermodule --format=N", ""},
        {KV_ZQBIDIMODULE, "--help", 0, "Usage: zqbidimodule --format=N", ""},
        {KV_ZQRENDERMODULE, "--version", 0,
         "zqrendermodule (kvdriver stand-in) " KV_VERSION "\n", ""},
        {KV_ZQRENDERMODULE, "", 0, "", ""},
        {KV_ZQRENDERMODULE, "--format=3 --bogus", 2, "",
         "zqrendermodule: argument 2 is not one of the module's; see zqrendermodule --help\n"},
    };
    kvtest::TempFile out, err;
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(r.program) + " " + r.args);
        const std::string command = std::string(r.program) + " " + r.args + " >" + out.path() +
                                    " 2>" + err.path();
        const int status = std::system(command.c_str());
        EXPECT_EQ(WEXITSTATUS(status), r.status);
        EXPECT_EQ(out.read().rfind(r.out, 0), 0u) << out.read();
        EXPECT_EQ(err.read().rfind(r.err, 0), 0u) << err.read();
        if (r.err.empty()) {
            EXPECT_EQ(err.read(), "");
        }
    }
}

TEST(ModuleKill, SendsSigtermToRealIdsOnly) {
    KV_REQUIRE_STAND_IN();
    EXPECT_EQ(kvprocKillModule(0), -1);
    EXPECT_EQ(kvprocKillModule(-1), -1);

    kvtest::StandInEnv env;
    pid_t pid = 0;
    kvprocPipes pipes{};
    ASSERT_EQ(kvprocStartModule(&pid, &pipes, 3, 1), 0);
    EXPECT_EQ(kvprocKillModule(pid), 0);
    const int status = wait_status(pid);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
    for (int fd : {pipes.cmd_fd, pipes.res_fd, pipes.dat_fd}) close(fd);
}

}  // namespace
