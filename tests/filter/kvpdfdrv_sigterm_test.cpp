// SPDX-License-Identifier: Apache-2.0
// SIGTERM at each point where kvpdfdrv can see it: while the job option
// string is built, between two reads of the document and inside a blocking
// read. Each signal is sent once the filter is known to sleep at that point
// (on a pipe, socket or FIFO the test holds), and standard input stays open
// until the filter has ended by itself, so the outcome is fixed.
#include <sys/syscall.h>

#include "kvpdfdrv_process.h"

namespace kvfilter_test {
namespace {

class KvpdfdrvSigterm : public ::testing::TestWithParam<bool> {
  protected:
    bool module_mode() const { return GetParam(); }
    Launch launch(const std::string& ppd) const {
        Launch launch{module_mode() ? KV_KVPDFDRV_STANDIN : KV_KVPDFDRV_DIRECT,
                      {"7", "alice", "Report", "1", ""},
                      {{"PPD", ppd}, {"KV_STUB_MODULE_LOG", dir_.file("module.log")}}};
        return launch;
    }
    std::vector<std::string> module_log() const { return log_lines(dir_.read("module.log")); }

    // The module's log when output was started and then never ended.
    std::vector<std::string> unended_log(const std::vector<int>& blocks) const {
        std::vector<std::string> lines = standin_job_opening();
        for (int block : blocks) lines.push_back(standin_block(block));
        lines.insert(lines.end(), {"cmd 240 len 0", "exit"});
        return lines;
    }

    TempDir dir_;
};

// Standard input is a socket whose read waits for 8192 bytes, so the read
// sleeps holding the 5000 bytes sent; the signal makes it return them. The
// stop is seen before the next read: status 0, output not ended (in module
// mode the 904 bytes still waiting in the client are never sent), the
// module told to terminate and waited for.
TEST_P(KvpdfdrvSigterm, BetweenReadsEndsTheJobWithoutEndingOutput) {
    const std::string document = document_bytes(5000);
    Launch between = launch(fixture("filter_job.ppd"));
    between.stdin_low_water = 8192;
    FilterProcess filter(between);
    filter.write_input(document);
    ASSERT_TRUE(FilterProcess::wait_until(
        [&] { return filter.input_unread() == 0 && filter.blocked_in(SYS_read, 0); }));
    filter.send_sigterm();
    const Outcome outcome = filter.wait_for_exit();
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(without_debug(outcome.err), "");
    if (module_mode()) {
        EXPECT_TRUE(outcome.out == document.substr(0, 4096));
        EXPECT_EQ(module_log(), unended_log({4096}));
    } else {
        EXPECT_TRUE(outcome.out == document);
    }
}

// The interrupted read fails with EINTR and is not retried; output is not
// ended, so the 3000 bytes waiting in the client never reach the module.
TEST_P(KvpdfdrvSigterm, InsideABlockingReadIsAReadError) {
    const std::string document = document_bytes(3000);
    FilterProcess filter(launch(fixture("filter_job.ppd")));
    filter.write_input(document);
    ASSERT_TRUE(FilterProcess::wait_until(
        [&] { return filter.input_unread() == 0 && filter.blocked_in(SYS_read, 0); }));
    filter.send_sigterm();
    const Outcome outcome = filter.wait_for_exit();
    EXPECT_EQ(outcome.status, 255);
    EXPECT_EQ(without_debug(outcome.err),
              "ERROR: kvpdfdrv read error," + std::to_string(EINTR) + ".\n");
    if (module_mode()) {
        EXPECT_EQ(outcome.out, "");
        EXPECT_EQ(module_log(), unended_log({}));
    } else {
        EXPECT_TRUE(outcome.out == document);
    }
}

// Opens the FIFO for writing once the filter has opened it for reading.
int open_when_read(const std::string& fifo) {
    int fd = -1;
    FilterProcess::wait_until([&] {
        fd = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
        return fd >= 0;
    });
    if (fd >= 0) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

void write_and_close(int fd, const std::string& text) {
    EXPECT_EQ(write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    close(fd);
}

// The PPD is a FIFO the test feeds: the filter reads it once as text and once
// through libcups, and the signal comes while libcups waits for it. The
// option string is still built, then the stop is seen: no module is probed or
// started, nothing is logged, status 255.
TEST_P(KvpdfdrvSigterm, WhileTheOptionStringIsBuiltNoModuleIsStarted) {
    const std::string fifo = dir_.file("fifo.ppd");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::ifstream in(fixture("filter_job.ppd"), std::ios::binary);
    const std::string ppd((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    FilterProcess filter(launch(fifo));
    const int text_scan = open_when_read(fifo);
    ASSERT_GE(text_scan, 0);
    write_and_close(text_scan, ppd);
    // Only once libcups waits in its own open can a writer not be mistaken
    // for one of the text scan's.
    ASSERT_TRUE(filter.wait_blocked_in(SYS_openat, AT_FDCWD));
    const int libcups = open_when_read(fifo);
    ASSERT_GE(libcups, 0);
    filter.send_sigterm();
    write_and_close(libcups, ppd);
    const Outcome outcome = filter.finish("document");
    EXPECT_EQ(outcome.status, 255);
    EXPECT_EQ(outcome.err, "");
    EXPECT_EQ(outcome.out, "");
    EXPECT_FALSE(dir_.exists("module.log")) << "a module was probed or started";
}

INSTANTIATE_TEST_SUITE_P(BothModes, KvpdfdrvSigterm, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Module" : "Direct"; });

}  // namespace
}  // namespace kvfilter_test
