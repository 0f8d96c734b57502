// SPDX-License-Identifier: Apache-2.0
// kvpdfdrv run as CUPS runs it against the stand-in rendering module: the
// commands and data blocks the module receives, the document it passes to
// standard output, and the filter's status and log lines when the module
// fails.
#include <sys/syscall.h>

#include <algorithm>
#include <string_view>

#include "kvpdfdrv_process.h"

namespace kvfilter_test {
namespace {

// Length of the "ERROR: kvpdfdrv write error,<errno>.\n" line that starts
// `err`, or 0 when it does not start with one. (No <regex>: GCC 12 warns
// falsely inside it in sanitizer builds.)
size_t write_error_line(std::string_view err) {
    constexpr std::string_view head = "ERROR: kvpdfdrv write error,";
    if (!err.starts_with(head)) return 0;
    size_t i = head.size();
    if (i < err.size() && err[i] == '-') ++i;
    const size_t digits = i;
    while (i < err.size() && err[i] >= '0' && err[i] <= '9') ++i;
    if (i == digits || err.substr(i, 2) != ".\n") return 0;
    return i + 2;
}

// Stands for one write error line, whatever its errno.
const std::string kWriteError = "<write error>";

bool err_matches(const std::string& err, const std::string& expected) {
    if (expected == kWriteError) return write_error_line(err) == err.size() && !err.empty();
    return err == expected;
}

class KvpdfdrvModule : public ::testing::Test {
  protected:
    Launch launch(std::vector<std::string> args, const std::string& fault = "") const {
        Launch launch{KV_KVPDFDRV_STANDIN, std::move(args), {}};
        launch.env = {{"PPD", fixture("filter_job.ppd")}, {"KV_STUB_MODULE_LOG", log_path()}};
        if (!fault.empty()) launch.env.push_back({"KV_STUB_MODULE_FAULT", fault});
        return launch;
    }
    std::string log_path() const { return dir_.file("module.log"); }
    std::vector<std::string> module_log() const { return log_lines(dir_.read("module.log")); }

    // The log of a job that got through: start, option string, start of
    // output, the given data blocks, end of output, terminate.
    static std::vector<std::string> job_log(const std::vector<int>& blocks) {
        std::vector<std::string> lines = standin_job_opening();
        for (int block : blocks) lines.push_back(standin_block(block));
        lines.insert(lines.end(), {"cmd 2 len 0", "cmd 240 len 0", "exit"});
        return lines;
    }

    TempDir dir_;
};

TEST_F(KvpdfdrvModule, DocumentFileReachesTheModuleInBlocks) {
    struct Row {
        size_t size;
        std::vector<int> blocks;
    };
    std::vector<int> full_read(16, 4096);
    full_read.push_back(100);
    const std::vector<Row> rows = {
        {0, {}},
        {10000, {4096, 4096, 1808}},
        {65536 + 100, full_read},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.size) + " bytes");
        std::filesystem::remove(log_path());
        const std::string document = document_bytes(row.size);
        const std::string path = dir_.write("doc.bin", document);
        const Outcome outcome = run_filter(launch({"7", "alice", "Report", "1", "", path}));
        EXPECT_EQ(outcome.status, 0);
        EXPECT_EQ(without_debug(outcome.err), "");
        EXPECT_TRUE(outcome.out == document) << "the module did not get the document unchanged";
        EXPECT_EQ(module_log(), job_log(row.blocks));
    }
}

// Waiting bytes are sent on their own before the new ones are cut into blocks.
TEST_F(KvpdfdrvModule, ReadsOf3000Then5000GiveBlocks3000And4096With904Waiting) {
    const std::string document = document_bytes(8000);
    FilterProcess filter(launch({"7", "alice", "Report", "1", ""}));
    filter.write_input(document.substr(0, 3000));
    ASSERT_TRUE(FilterProcess::wait_until(
        [&] { return filter.input_unread() == 0 && filter.blocked_in(SYS_read, 0); }));
    const Outcome outcome = filter.finish(document.substr(3000));
    EXPECT_EQ(outcome.status, 0);
    EXPECT_TRUE(outcome.out == document);
    EXPECT_EQ(module_log(), job_log({3000, 4096, 904}));
}

TEST_F(KvpdfdrvModule, ModuleFailuresGiveTheirStatusAndLineAndReleaseTheModule) {
    const std::string path = dir_.write("doc.bin", document_bytes(5000));
    const std::string write_error = kWriteError;
    struct Row {
        const char* fault;
        int status;
        std::string err;  // kWriteError: one write error line
        std::vector<std::string> must_log;
        std::vector<std::string> must_not_log;
    };
    const std::vector<Row> rows = {
        {"wrong-command@3", 255, "ERROR: kvpkSetJobAttr\n", {}, {"cmd 1 len 0"}},
        {"wrong-command@1", 255, "ERROR: kvpkStartOutput\n", {}, {standin_block(4096)}},
        // A rejected block still ends output before the module is released.
        {"nonzero-result@7", 255, write_error, {"cmd 2 len 0"}, {standin_block(904)}},
        // Failing to end output is reported by the status alone.
        {"wrong-command@2", 255, "", {"cmd 2 len 0"}, {}},
        // Only a negative result fails a call; a positive module result counts
        // as success.
        {"nonzero-result@3", 0, "", {"cmd 2 len 0"}, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.fault);
        std::filesystem::remove(log_path());
        const Outcome outcome =
            run_filter(launch({"7", "alice", "Report", "1", "", path}, row.fault));
        EXPECT_EQ(outcome.status, row.status);
        EXPECT_TRUE(err_matches(without_debug(outcome.err), row.err)) << outcome.err;
        const std::vector<std::string> log = module_log();
        ASSERT_GE(log.size(), 2u);
        EXPECT_EQ(log[log.size() - 2], "cmd 240 len 0");
        EXPECT_EQ(log.back(), "exit");
        for (const std::string& line : row.must_log)
            EXPECT_NE(std::find(log.begin(), log.end(), line), log.end()) << line;
        for (const std::string& line : row.must_not_log)
            EXPECT_EQ(std::find(log.begin(), log.end(), line), log.end()) << line;
    }
}

// A module that dies mid-job must neither kill the filter (SIGPIPE) nor
// leave it waiting. Whether ending output still finds the command pipe open
// depends on how far the module's exit has got, hence the optional line.
TEST_F(KvpdfdrvModule, ModuleThatDiesMidJobIsAWriteError) {
    const std::string path = dir_.write("doc.bin", document_bytes(5000));
    const Outcome outcome =
        run_filter(launch({"7", "alice", "Report", "1", "", path}, "exit-before-answer@7"));
    EXPECT_EQ(outcome.status, 255);
    // Whether ending output is still tried depends on when the module died.
    const std::string err = without_debug(outcome.err);
    const size_t first = write_error_line(err);
    const std::string rest = err.substr(first);
    EXPECT_TRUE(first > 0 && (rest.empty() || rest == "ERROR: kvpklib -->kvpkEndOutput\n\n"))
        << outcome.err;
}

// A job option string longer than a command can frame is refused whole.
TEST_F(KvpdfdrvModule, OversizedJobOptionStringFailsSetJobAttr) {
    const Outcome outcome = run_filter(launch({"7", "alice", std::string(70000, 't'), "1", ""}));
    EXPECT_EQ(outcome.status, 255);
    EXPECT_EQ(without_debug(outcome.err), "ERROR: kvpkSetJobAttr\n");
    EXPECT_EQ(module_log(), (std::vector<std::string>{"start zqrendermodule format=3 argc=6",
                                                      "cmd 240 len 0", "exit"}));
}

}  // namespace
}  // namespace kvfilter_test
