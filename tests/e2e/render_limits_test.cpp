// SPDX-License-Identifier: Apache-2.0
// What the rendering module refuses to render, and the bounds it renders
// within: a document that is not PDF (a PostScript loop labelled as PDF
// would run until cancelled), a document it could not store whole (a full
// TMPDIR: rendering the truncated copy would print a page of a failed job),
// and a renderer that needs more CPU time or memory than allowed. Each fails
// the job with exactly one ERROR line and no page.
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "e2e_process.h"
#include "temp_file.h"
#include "process_tree.h"
#include "raster_pages.h"
#include "test_documents.h"

namespace {

using namespace std::chrono_literals;

std::vector<std::string> error_lines(const std::string& err) {
    std::vector<std::string> lines;
    std::istringstream in(err);
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("ERROR: ", 0) == 0) lines.push_back(line);
    }
    return lines;
}

size_t pages_in(const std::string& path) {
    const auto pages = e2e::read_raster_pages(path);
    return pages ? pages->size() : 0;
}

class RenderLimits : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_EQ(mkdir(dir_.file("tmp").c_str(), 0755), 0); }

    // kvpdfdrv with the stand-in module rendering `document`.
    e2e::RunResult print(const std::string& document,
                         std::vector<std::pair<std::string, std::string>> env = {}) {
        const std::string path = dir_.file("doc");
        EXPECT_TRUE(e2e::write_file(path, document));
        env.insert(env.end(), {{"PPD", std::string(KV_PPD_DIR) + "/kvsample-color.ppd"},
                               {"TMPDIR", dir_.file("tmp")},
                               {"KV_STUB_MODULE_RENDER", "1"}});
        return e2e::run({KV_E2E_KVPDFDRV, "1", "alice", "title", "1", "", path}, env,
                        dir_.file("out.ras"));
    }

    kvtest::TempDir dir_;
};

TEST_F(RenderLimits, OnlyPdfIsRendered) {
    struct Row {
        const char* name;
        std::string document;
        std::string type;
    } rows[] = {
        {"PostScript loop labelled as PDF", "%!PS-Adobe-3.0\n{ } loop\n", "PostScript"},
        {"PNG image", std::string("\x89PNG\r\n\x1a\n", 8) + std::string(100, '\0'), "a PNG image"},
        {"text", "Dear printer,\nplease print this.\n", "an unknown type"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const e2e::RunResult result = print(r.document);
        EXPECT_EQ(result.status, 255) << result.err;
        const std::vector<std::string> errors = error_lines(result.err);
        ASSERT_EQ(errors.size(), 1u) << result.err;
        EXPECT_EQ(
            errors[0].rfind("ERROR: zqrendermodule: the document is " + r.type + ", not PDF", 0),
            0u)
            << errors[0];
        EXPECT_EQ(kvtest::read_file(dir_.file("out.ras")), "");
    }
}

TEST_F(RenderLimits, RendererOverItsLimitsFailsTheJobWithOneLine) {
    struct Row {
        const char* name;
        std::string document;
        std::pair<std::string, std::string> limit;
        std::string error;
    } rows[] = {
        // About 7 s of CPU time unlimited on this machine, ended after 1.
        {"CPU time",
         e2e::busy_pdf(100000),
         {"KV_RENDER_CPU_SECONDS", "1"},
         "ERROR: zqrendermodule: the document cannot be rendered within the renderer's CPU time "
         "limit of 1 s"},
        // Less than the renderer needs to start at all.
        {"address space",
         e2e::one_page_pdf("0 0 1 rg 8 8 40 40 re f"),
         {"KV_RENDER_MEMORY_MB", "32"},
         "ERROR: zqrendermodule: the document cannot be rendered: the renderer"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const e2e::RunResult result = print(r.document, {r.limit});
        EXPECT_EQ(result.status, 255) << result.err;
        const std::vector<std::string> errors = error_lines(result.err);
        ASSERT_EQ(errors.size(), 1u) << result.err;
        EXPECT_EQ(errors[0].rfind(r.error, 0), 0u) << errors[0];
        EXPECT_EQ(pages_in(dir_.file("out.ras")), 0u);
        EXPECT_TRUE(e2e::list_dir(dir_.file("tmp")).empty());
    }
    // The memory limit is named where it is the likely cause.
    const e2e::RunResult result = print(e2e::one_page_pdf(""), {{"KV_RENDER_MEMORY_MB", "32"}});
    EXPECT_NE(result.err.find("address-space limit of 32 MiB (KV_RENDER_MEMORY_MB"),
              std::string::npos)
        << result.err;
}

// The filter runs with a file-size limit (its children inherit it) and, as a
// careless launcher may leave it, SIGXFSZ ignored: the module's copy of the
// document stops growing at the limit. Its standard output is a pipe, which
// the limit does not touch, so a page that came out would be seen whole.
TEST_F(RenderLimits, DocumentNotStoredWholeIsNeverRendered) {
    const std::string path = dir_.file("padded.pdf");
    ASSERT_TRUE(e2e::write_file(path, e2e::padded_pdf(100000)));
    int out[2], err[2];
    ASSERT_EQ(pipe(out), 0);
    ASSERT_EQ(pipe(err), 0);
    const std::string ppd = std::string(KV_PPD_DIR) + "/kvsample-color.ppd";
    const std::string tmp = dir_.file("tmp");
    const pid_t filter = fork();
    if (filter == 0) {
        const rlimit limit{20000, 20000};
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(126);
        signal(SIGXFSZ, SIG_IGN);
        setenv("PPD", ppd.c_str(), 1);
        setenv("TMPDIR", tmp.c_str(), 1);
        setenv("KV_STUB_MODULE_RENDER", "1", 1);
        if (dup2(out[1], 1) < 0 || dup2(err[1], 2) < 0) _exit(126);
        execl(KV_E2E_KVPDFDRV, "kvpdfdrv", "1", "alice", "title", "1", "", path.c_str(),
              static_cast<char*>(nullptr));
        _exit(127);
    }
    close(out[1]);
    close(err[1]);
    std::string printed, logged;
    for (auto [fd, into] : {std::pair{out[0], &printed}, std::pair{err[0], &logged}}) {
        char buf[65536];
        for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;) into->append(buf, size_t(n));
        close(fd);
    }
    EXPECT_EQ(e2e::wait_exit(filter, 120s), 255) << logged;
    EXPECT_TRUE(printed.empty()) << printed.size() << " bytes of a failed job were printed";
    EXPECT_NE(logged.find("ERROR: zqrendermodule: cannot store the document"), std::string::npos)
        << logged;
    EXPECT_TRUE(e2e::list_dir(tmp).empty());
}

}  // namespace
