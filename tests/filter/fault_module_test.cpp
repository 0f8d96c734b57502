// SPDX-License-Identifier: Apache-2.0
// kvpdfdrv against a rendering module that fails at each point of a job: it
// exits instead of answering, answers garbage, or is killed. The filter must
// end with the status its step gives (a positive or discarded answer is no
// failure), pass on nothing but the document's own bytes, and leave no module
// process running once it has ended.
#include <sys/prctl.h>
#include <sys/syscall.h>

#include <algorithm>
#include <fstream>

#include "kvpdfdrv_process.h"

namespace kvfilter_test {
namespace {

// Orphaned modules come to this process, so none can outlive the test unseen.
bool become_subreaper() {
    return prctl(PR_SET_CHILD_SUBREAPER, 1) == 0;
}

// Reaps the module processes left to us; false when one is still running
// after a grace period (a module that exited is fine, its reaper was gone).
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

// The filter's log: exactly `first` when `exact`; otherwise beginning with
// `first`, every further line a CUPS error line (empty lines allowed).
bool log_matches(const std::string& err, const std::string& first, bool exact) {
    if (exact) return err == first;
    if (err.compare(0, first.size(), first) != 0) return false;
    std::istringstream in(err);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.compare(0, 7, "ERROR: ") != 0) return false;
    }
    return true;
}

bool is_prefix(const std::string& part, const std::string& whole) {
    return part.size() <= whole.size() && whole.compare(0, part.size(), part) == 0;
}

class FaultModule : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(become_subreaper()); }
    Launch launch(const std::string& fault, std::vector<std::string> args) const {
        Launch launch{KV_KVPDFDRV_STANDIN, std::move(args), {}};
        launch.env = {{"PPD", fixture("filter_job.ppd")},
                      {"KV_STUB_MODULE_LOG", dir_.file("module.log")}};
        if (!fault.empty()) launch.env.push_back({"KV_STUB_MODULE_FAULT", fault});
        return launch;
    }
    std::vector<std::string> module_log() const { return log_lines(dir_.read("module.log")); }
    TempDir dir_;
};

TEST_F(FaultModule, EachFailingAnswerGivesItsStatusAndNoStrayOutput) {
    const std::string document = document_bytes(10000);
    const std::string path = dir_.write("doc.bin", document);
    const std::string write_error = "ERROR: kvpdfdrv write error,";
    struct Row {
        const char* fault;
        int status;
        std::string err_start;
        bool err_exact;
        bool whole_document;  // every byte reached the module and came out
    } rows[] = {
        {"exit-before-answer@3", 255, "ERROR: kvpkSetJobAttr\n", true, false},
        {"exit-before-answer@1", 255, "ERROR: kvpkStartOutput\n", true, false},
        {"exit-before-answer@7:2", 255, write_error, false, false},
        {"exit-before-answer@2", 255, "", false, true},
        {"top-bit-length@3", 255, "ERROR: kvpkSetJobAttr\n", true, false},
        {"top-bit-length@7:2", 255, write_error, false, false},
        {"top-bit-length@2", 255, "", false, true},
        {"short-payload@1", 255, "", false, false},
        {"short-payload@7", 255, "", false, false},
        // A payload nobody asked for is read and dropped: the job goes on.
        {"unexpected-payload@3", 0, "", true, true},
        {"unexpected-payload@7:2", 0, "", true, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.fault);
        std::filesystem::remove(dir_.file("module.log"));
        const Outcome outcome =
            run_filter(launch(row.fault, {"7", "alice", "Report", "1", "", path}));
        EXPECT_EQ(outcome.status, row.status);
        EXPECT_TRUE(log_matches(without_debug(outcome.err), row.err_start, row.err_exact))
            << outcome.err;
        EXPECT_TRUE(is_prefix(outcome.out, document)) << "bytes the document does not hold";
        if (row.whole_document) {
            EXPECT_EQ(outcome.out.size(), document.size());
        }
        const std::vector<std::string> log = module_log();
        const std::string mode(row.fault, std::strchr(row.fault, '@'));
        EXPECT_NE(std::find(log.begin(), log.end(), "fault " + mode), log.end())
            << "the fault did not strike";
        EXPECT_TRUE(no_module_left_running());
    }
}

// The module is killed while the filter waits for more of the document: the
// next block cannot be sent, which is a write error, and the dead module is
// reaped, not waited for as if it could still read command 240.
TEST_F(FaultModule, KilledModuleIsAWriteErrorAndIsReaped) {
    const std::string document = document_bytes(9000);
    FilterProcess filter(launch("", {"7", "alice", "Report", "1", ""}));
    filter.write_input(document.substr(0, 5000));
    ASSERT_TRUE(FilterProcess::wait_until(
        [&] { return filter.input_unread() == 0 && filter.blocked_in(SYS_read, 0); }));
    const pid_t module = child_of(filter.pid());
    ASSERT_GT(module, 0);
    ASSERT_EQ(kill(module, SIGKILL), 0);
    const Outcome outcome = filter.finish(document.substr(5000));
    EXPECT_EQ(outcome.status, 255);
    EXPECT_TRUE(log_matches(without_debug(outcome.err), "ERROR: kvpdfdrv write error,", false))
        << outcome.err;
    EXPECT_TRUE(is_prefix(outcome.out, document));
    EXPECT_TRUE(no_module_left_running());
}

}  // namespace
}  // namespace kvfilter_test
