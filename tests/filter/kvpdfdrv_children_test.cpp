// SPDX-License-Identifier: Apache-2.0
// What kvpdfdrv gives the module it starts, and what it tells an admin:
// - a launcher that leaves SIGCHLD ignored must not turn the probe into
//   "no module" (the document would reach the printer raw, as success);
// - the module starts with default signal dispositions, an empty mask, and
//   only its protocol descriptors: not the document, not the filter's
//   standard input, not the channels cupsd gives the filter;
// - DEBUG lines tell the mode and why, counts and results, and never a job
//   value (user, title, option values, DEVICE_URI).
#include "kvpdfdrv_process.h"
#include "process_view.h"

namespace kvfilter_test {
namespace {

// The module's descriptor numbers from its command line.
std::vector<int> protocol_fds(pid_t module) {
    std::istringstream cmdline(
        kvproc_view::read_text("/proc/" + std::to_string(module) + "/cmdline"));
    std::vector<int> fds;
    for (std::string arg; std::getline(cmdline, arg, '\0');) {
        for (const char* prefix : {"--cmd_fd=", "--res_fd=", "--dat_fd="}) {
            if (arg.rfind(prefix, 0) == 0)
                fds.push_back(std::stoi(arg.substr(std::strlen(prefix))));
        }
    }
    return fds;
}

class KvpdfdrvChildren : public ::testing::Test {
  protected:
    Launch standin(std::vector<std::string> args) const {
        Launch launch{KV_KVPDFDRV_STANDIN, std::move(args), {}};
        launch.env = {{"PPD", fixture("filter_job.ppd")}, {"KV_STUB_MODULE_LOG", log()}};
        return launch;
    }
    std::string log() const { return dir_.file("module.log"); }
    TempDir dir_;
};

TEST_F(KvpdfdrvChildren, IgnoredSigchldStillFindsTheModule) {
    const std::string document = document_bytes(10000);
    Launch launch = standin({"7", "alice", "Report", "1", ""});
    launch.ignore_sigchld = true;
    const Outcome outcome = run_filter(launch, document);
    EXPECT_EQ(outcome.status, 0);
    EXPECT_TRUE(outcome.out == document);
    const std::vector<std::string> lines = log_lines(dir_.read("module.log"));
    ASSERT_FALSE(lines.empty()) << "direct mode: the module was never started";
    EXPECT_EQ(lines.front(), "start zqrendermodule format=3 argc=6");
    EXPECT_EQ(lines.back(), "exit");
}

// The module passes the document through to standard output, which the test
// does not read yet: the module is held in that write while it is examined.
TEST_F(KvpdfdrvChildren, ModuleStartsCleanWithOnlyItsProtocolDescriptors) {
    const std::string document = document_bytes(1 << 20);
    const std::string path = dir_.write("doc.bin", document);
    Launch launch{KV_KVPDFDRV_STANDIN, {"7", "alice", "Report", "1", "", path}, {}};
    launch.env = {{"PPD", fixture("filter_job.ppd")}, {"KV_STUB_MODULE_RENDER", "0"}};
    launch.cups_channels = true;
    launch.careless_signals = true;
    FilterProcess filter(launch);
    pid_t module = -1;
    ASSERT_TRUE(FilterProcess::wait_until([&] {
        module = child_of(filter.pid());
        return module > 0 && sleeps_writing_pipe(module);
    }));
    const kvproc_view::ProcessView view = kvproc_view::view_process(module);
    ASSERT_TRUE(view.ok);
    // What the launcher ignores or blocks does not reach the module; it
    // ignores only what it chooses to itself.
    const uint64_t own = (uint64_t{1} << (SIGPIPE - 1)) | (uint64_t{1} << (SIGXFSZ - 1));
    EXPECT_EQ(view.sig_ignored, own) << std::hex << view.sig_ignored;
    EXPECT_EQ(view.sig_blocked, 0u) << std::hex << view.sig_blocked;
    std::vector<int> expected{0, 1, 2};
    for (int fd : protocol_fds(module)) expected.push_back(fd);
    std::sort(expected.begin(), expected.end());
    std::vector<int> open_fds;
    for (const auto& [fd, target] : view.fds) open_fds.push_back(fd);
    EXPECT_EQ(open_fds, expected);
    EXPECT_EQ(view.fds.at(0), "/dev/null");
    for (const auto& [fd, target] : view.fds) EXPECT_NE(target, path) << "descriptor " << fd;
    const Outcome outcome = filter.finish();
    EXPECT_EQ(outcome.status, 0);
    EXPECT_TRUE(outcome.out == document);
}

TEST_F(KvpdfdrvChildren, DebugLinesTellModeAndCountsButNoJobValue) {
    const std::string document = document_bytes(5000);
    const std::vector<std::string> job_values = {"kvuser7c1e", "kvtitle7c1e", "kvmark7c1e",
                                                 "kvsecret7c1e"};
    const std::vector<std::string> args = {"7", "kvuser7c1e", "kvtitle7c1e; final", "1",
                                           "KVJobNote=kvmark7c1e PageSize=A4"};
    struct Row {
        const char* name;
        Launch launch;
        std::vector<std::string> expected;  // each must start one DEBUG line
    };
    Launch module = standin(args);
    Launch direct{KV_KVPDFDRV_DIRECT, args, {{"PPD", fixture("filter_job.ppd")}}};
    const std::string version = std::string("DEBUG: kvpdfdrv: ") + KV_VERSION;
    const Row rows[] = {
        {"module mode",
         module,
         {version + " module mode: started " + KV_MODULE_DIR_STANDIN + "/zqrendermodule (pid ",
          "DEBUG: kvpdfdrv: job options (", "DEBUG: kvpdfdrv: start of output: result 0",
          "DEBUG: kvpdfdrv: 5000 bytes of the document read",
          "DEBUG: kvpdfdrv: end of output: result 0",
          "DEBUG: kvpdfdrv: the module exited with status 0"}},
        {"direct mode",
         direct,
         {version + " direct mode, the document goes to the printer unchanged: " +
              KV_MODULE_DIR_DIRECT + "/zqrendermodule cannot be run (No such file or directory)",
          "DEBUG: kvpdfdrv: 5000 bytes of the document read"}},
    };
    for (Row row : rows) {
        SCOPED_TRACE(row.name);
        row.launch.env.push_back({"DEVICE_URI", "ipp://kvuser7c1e:kvsecret7c1e@printer/ipp"});
        const Outcome outcome = run_filter(row.launch, document);
        EXPECT_EQ(outcome.status, 0);
        EXPECT_EQ(without_debug(outcome.err), "");
        const std::vector<std::string> lines = debug_lines(outcome.err);
        for (const std::string& want : row.expected) {
            const bool found = std::any_of(lines.begin(), lines.end(), [&](const std::string& l) {
                return l.rfind(want, 0) == 0;
            });
            EXPECT_TRUE(found) << want << "\nin:\n" << outcome.err;
        }
        for (const std::string& value : job_values)
            EXPECT_EQ(outcome.err.find(value), std::string::npos) << value;
    }
}

}  // namespace
}  // namespace kvfilter_test
