// SPDX-License-Identifier: Apache-2.0
// kvpdfdrv run as CUPS runs it, built so that no rendering module is found:
// the document reaches standard output unchanged, and every failure ends
// with its exit status and exactly its log line.
#include <sys/syscall.h>

#include "kvpdfdrv_process.h"

namespace kvfilter_test {
namespace {

Launch direct_launch(std::vector<std::string> args, const std::string& ppd = "filter_job.ppd") {
    Launch launch{KV_KVPDFDRV_DIRECT, std::move(args), {}};
    if (!ppd.empty()) launch.env.push_back({"PPD", fixture(ppd)});
    return launch;
}

TEST(KvpdfdrvDirect, CopiesTheDocumentUnchanged) {
    TempDir dir;
    // Sizes around the 65536-byte read and the 4096-byte block.
    for (size_t size :
         {size_t{0}, size_t{1}, size_t{4096}, size_t{65536}, size_t{65537}, size_t{300001}}) {
        const std::string document = document_bytes(size, static_cast<unsigned>(size));
        const std::string path = dir.write("doc.bin", document);
        for (bool as_file : {false, true}) {
            SCOPED_TRACE(std::to_string(size) + (as_file ? " bytes as a file" : " bytes on stdin"));
            std::vector<std::string> args{"12", "alice", "Report", "1", "PageSize=Letter"};
            if (as_file) args.push_back(path);
            const Outcome outcome = run_filter(direct_launch(args), as_file ? "" : document);
            EXPECT_EQ(outcome.status, 0);
            EXPECT_EQ(without_debug(outcome.err), "");
            EXPECT_TRUE(outcome.out == document) << "output differs from the document";
        }
    }
}

TEST(KvpdfdrvDirect, FailuresGiveTheirStatusAndLine) {
    TempDir dir;
    const std::string doc = dir.write("doc.bin", "document");
    struct Row {
        const char* name;
        std::vector<std::string> args;
        std::string ppd;
        int status;
        std::string err;
    };
    const std::vector<Row> rows = {
        {"5 entries", {"1", "u", "t", "1"}, "filter_job.ppd", 255, ""},
        {"8 entries", {"1", "u", "t", "1", "", doc, "x"}, "filter_job.ppd", 255, ""},
        {"missing document file",
         {"1", "u", "t", "1", "", dir.file("none")},
         "filter_job.ppd",
         255,
         ""},
        {"PPD unset", {"1", "u", "t", "1", ""}, "", 255, "ERROR: can't make parameter.\n"},
        {"PPD without driver keywords",
         {"1", "u", "t", "1", ""},
         "filter_nokeys.ppd",
         255,
         "ERROR: can't make parameter.\n"},
        // read() on a directory fails with EISDIR; output is still ended.
        {"unreadable document",
         {"1", "u", "t", "1", "", dir.file("")},
         "filter_job.ppd",
         255,
         "ERROR: kvpdfdrv read error," + std::to_string(EISDIR) + ".\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const Outcome outcome = run_filter(direct_launch(row.args, row.ppd), "document");
        EXPECT_EQ(outcome.status, row.status);
        // Only a job that got as far as the client has DEBUG lines; the
        // failures before it are silent or have their one line.
        const bool client_made = row.name == std::string("unreadable document");
        EXPECT_EQ(client_made ? without_debug(outcome.err) : outcome.err, row.err);
        EXPECT_EQ(outcome.out, "");
    }
}

// CUPS asks filters to ignore SIGPIPE: a closed output is a write error, not
// a death by signal.
TEST(KvpdfdrvDirect, ClosedOutputIsAWriteError) {
    Launch launch = direct_launch({"1", "u", "t", "1", ""});
    launch.stdout_closed = true;
    const Outcome outcome = run_filter(launch, "document");
    EXPECT_EQ(outcome.status, 255);
    EXPECT_EQ(without_debug(outcome.err),
              "ERROR: kvpdfdrv write error," + std::to_string(EPIPE) + ".\n");
}

}  // namespace
}  // namespace kvfilter_test
