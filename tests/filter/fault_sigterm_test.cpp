// SPDX-License-Identifier: Apache-2.0
// SIGTERM at the stages of a kvpdfdrv job that wait on something other than
// the document: the module's answer to a data block, standard output that
// nobody reads, the answer to the last block at the end of output, and the
// module's exit after command 240. The interrupted call takes its ordinary
// failure path (status 255, output not ended), and the module is still told
// to terminate and waited for, also when a second signal comes during the
// wait. Each stage is reached by holding the filter there (a full pipe, a
// stopped module), never by sleeping.
#include <sys/prctl.h>
#include <sys/syscall.h>

#include <algorithm>
#include <string_view>

#include "kvpdfdrv_process.h"

namespace kvfilter_test {
namespace {

// True while `pid` sleeps in a read of a pipe other than standard input: the
// module's response pipe. A read of a document file never counts, also when
// the process was preempted inside it.
bool sleeps_reading_module(pid_t pid) {
    const auto w = words(proc_line(pid, "syscall"));
    return w.size() > 1 && w[0] == std::to_string(SYS_read) && w[1] != "0x0" &&
           fd_is_pipe(pid, w[1]) && proc_state(pid) == 'S';
}

// Write calls the process has made so far (/proc/<pid>/io), or -1.
long write_calls(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/io");
    for (std::string key; in >> key;) {
        long value = -1;
        in >> value;
        if (key == "syscw:") return value;
    }
    return -1;
}

bool sleeps_in(pid_t pid, long call) {
    const auto w = words(proc_line(pid, "syscall"));
    return !w.empty() && w[0] == std::to_string(call) && proc_state(pid) == 'S';
}

// Reaps orphaned modules; false when one still runs after a grace period.
bool no_module_left_running() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (true) {
        const pid_t pid = waitpid(-1, nullptr, WNOHANG);
        if (pid < 0) return errno == ECHILD;
        if (pid == 0) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
}

bool is_prefix(const std::string& part, const std::string& whole) {
    return part.size() <= whole.size() && whole.compare(0, part.size(), part) == 0;
}

bool contains(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

const std::string kInterruptedWrite =
    "ERROR: kvpdfdrv write error," + std::to_string(EINTR) + ".\n";

class FaultSigterm : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0); }
    Launch launch(const char* program, std::vector<std::string> args) const {
        Launch launch{program, std::move(args), {}};
        launch.env = {{"PPD", fixture("filter_job.ppd")},
                      {"KV_STUB_MODULE_LOG", dir_.file("module.log")}};
        return launch;
    }
    std::vector<std::string> module_log() const { return log_lines(dir_.read("module.log")); }
    TempDir dir_;
};

// The module cannot pass on more output, so it stops answering; the signal
// interrupts the filter's wait for the answer to a block.
TEST_F(FaultSigterm, WhileWaitingForTheAnswerToABlock) {
    const std::string document = document_bytes(1 << 20);
    const std::string path = dir_.write("doc.bin", document);
    FilterProcess filter(launch(KV_KVPDFDRV_STANDIN, {"7", "alice", "Report", "1", "", path}));
    // Both stay so only when the module is held by the full output pipe; the
    // /proc readings are not atomic, so the state must be seen twice.
    const auto both_held = [&] {
        const pid_t module = child_of(filter.pid());  // not the probe, which has gone
        return module > 0 && sleeps_writing_pipe(module) && sleeps_reading_module(filter.pid());
    };
    ASSERT_TRUE(FilterProcess::wait_until([&] {
        if (!both_held()) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return both_held();
    }));
    filter.send_sigterm();
    const Outcome outcome = filter.finish();
    EXPECT_EQ(outcome.status, 255);
    EXPECT_EQ(without_debug(outcome.err), kInterruptedWrite);
    EXPECT_TRUE(is_prefix(outcome.out, document));
    const auto log = module_log();
    EXPECT_FALSE(contains(log, "cmd 2 len 0")) << "output was ended";
    EXPECT_TRUE(contains(log, "cmd 240 len 0"));
    EXPECT_TRUE(no_module_left_running());
}

// Without a module the document goes to standard output, which nobody reads.
// The signal interrupts a write that sleeps on the full pipe: when nothing of
// it had gone through it fails with EINTR (write error, 255); when part had,
// the rest is written once the pipe is read and the stop is seen before the
// next read (0). Either way output is not ended and only document bytes come.
TEST_F(FaultSigterm, WhileStandardOutputIsFull) {
    const std::string document = document_bytes(1 << 20);
    const std::string path = dir_.write("doc.bin", document);
    FilterProcess filter(launch(KV_KVPDFDRV_DIRECT, {"7", "alice", "Report", "1", "", path}));
    ASSERT_TRUE(filter.wait_blocked_in(SYS_write, 1));
    filter.send_sigterm();
    const Outcome outcome = filter.finish();
    if (outcome.status == 255) {
        EXPECT_EQ(without_debug(outcome.err), kInterruptedWrite);
    } else {
        EXPECT_EQ(outcome.status, 0);
        EXPECT_EQ(without_debug(outcome.err), "");
    }
    EXPECT_TRUE(is_prefix(outcome.out, document));
    EXPECT_LT(outcome.out.size(), document.size()) << "the pump went on after the stop";
}

// The module is stopped before the input ends. Ending output sends the last
// bytes and sleeps waiting for their answer: the first signal makes that
// block count as rejected, and ending output goes on with command 2 (the stop
// flag was clear when it began); the second interrupts the wait for that
// answer, so the job fails. The filter then tells the module to terminate and
// waits for it; a third signal in that wait must not make it give up.
TEST_F(FaultSigterm, WhileEndingOutputAndWhileWaitingForTheModuleToExit) {
    const std::string document = document_bytes(100);
    FilterProcess filter(launch(KV_KVPDFDRV_STANDIN, {"7", "alice", "Report", "1", ""}));
    filter.write_input(document);
    ASSERT_TRUE(FilterProcess::wait_until(
        [&] { return filter.input_unread() == 0 && filter.blocked_in(SYS_read, 0); }));
    const pid_t module = child_of(filter.pid());
    ASSERT_GT(module, 0);
    ASSERT_EQ(kill(module, SIGSTOP), 0);
    filter.close_input();
    ASSERT_TRUE(FilterProcess::wait_until([&] { return sleeps_reading_module(filter.pid()); }));
    const long writes = write_calls(filter.pid());
    filter.send_sigterm();
    ASSERT_TRUE(FilterProcess::wait_until(
        [&] { return write_calls(filter.pid()) > writes && sleeps_reading_module(filter.pid()); }));
    filter.send_sigterm();
    ASSERT_TRUE(FilterProcess::wait_until([&] { return sleeps_in(filter.pid(), SYS_wait4); }));
    filter.send_sigterm();
    ASSERT_TRUE(FilterProcess::wait_until([&] { return sleeps_in(filter.pid(), SYS_wait4); }));
    ASSERT_EQ(kill(module, SIGCONT), 0);
    const Outcome outcome = filter.finish();
    EXPECT_EQ(outcome.status, 255);
    EXPECT_TRUE(is_prefix(outcome.out, document));
    const auto log = module_log();
    EXPECT_TRUE(contains(log, "cmd 240 len 0"));
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back(), "exit") << "the module did not exit on command 240";
    EXPECT_TRUE(no_module_left_running());
}

}  // namespace
}  // namespace kvfilter_test
