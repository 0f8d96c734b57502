// SPDX-License-Identifier: Apache-2.0
// The chain's side of a job: a chain that fails aborts the job with a
// job-state-message that names the program and its complaint and leaves the
// printer idle with no reason set; "PAGE:" lines count impressions; a file
// device writes nowhere but below the server's file device folder;
// PostScript prints through gstopdf before the PDF chain.
#include <sys/stat.h>

#include <string>

#include <gtest/gtest.h>

#include "app_server.h"
#include "printer_data.h"
#include "pwg_file.h"

namespace {

using printerapp_test::AppServer;

// Prints `file` on "kvm" as `job_name`; the job's final state.
std::string print(AppServer& server, const std::string& file, const std::string& format,
                  const std::string& job_name, int* job) {
    std::string out;
    if (server.ipptool({"-t", "-f", file, "-d", "filetype=" + format, "-d", "job_name=" + job_name,
                        "-d", "color_mode=monochrome", server.printer_uri("kvm"),
                        KV_PRINTERAPP_IPP_DIR "/print-file.test"},
                       &out) != 0) {
        ADD_FAILURE() << out;
        return "";
    }
    *job = std::atoi(out.c_str() + out.find("job-id (integer) = ") + 19);
    return server.wait_job_done("kvm", *job);
}

TEST(ServerChain, FailedChainAbortsTheJobWithAMessage) {
    // The encoder refuses every job.
    AppServer server(AppServer::test_models(), {{"ZU_FAIL", "zuoefStartJob"}});
    ASSERT_TRUE(server.started()) << server.log();
    ASSERT_TRUE(server.add_printer("kvm", "kvsample-mono"));
    const std::string pwg = server.dir().file("page.pwg");
    ASSERT_TRUE(printerapp_test::write_pwg(pwg, {{"iso_a4_210x297mm", "sgray_8", 600}}));
    const struct {
        const char* name;
        std::string file;
        const char* format;
        const char* message;
    } cases[] = {
        {"raster", pwg, "image/pwg-raster", "kvrasterpdl"},
        {"pdf", KV_SAMPLE_PDF, "application/pdf", "kvpdfdrv ended with status"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        int job = 0;
        EXPECT_EQ(print(server, c.file, c.format, c.name, &job), "aborted");
        const std::string message = server.job_attribute("kvm", job, "job-state-message");
        EXPECT_NE(message.find(c.message), std::string::npos) << message;
        std::string out;
        server.ipptool(
            {"-tv", server.printer_uri("kvm"), KV_PRINTERAPP_IPP_DIR "/printer-state.test"}, &out);
        EXPECT_NE(out.find("printer-state (enum) = idle"), std::string::npos) << out;
        EXPECT_NE(out.find("printer-state-reasons (keyword) = none"), std::string::npos) << out;
    }
}

TEST(ServerChain, PageLinesCountImpressions) {
    AppServer server(AppServer::test_models(),
                     {{"KVPRINTERAPP_FILTER", KV_PRINTERAPP_TEST_DIR "/page_counting_filter.sh"}});
    ASSERT_TRUE(server.started()) << server.log();
    ASSERT_TRUE(server.add_printer("kvm", "kvsample-mono"));
    int job = 0;
    ASSERT_EQ(print(server, KV_SAMPLE_PDF, "application/pdf", "counted", &job), "completed")
        << server.log();
    EXPECT_EQ(server.job_attribute("kvm", job, "job-impressions-completed"), "4");
    EXPECT_NE(server.log().find("Printing page 1 of 2"), std::string::npos);
}

// Any local user may add a printer: a file device outside the folder the
// admin gave must not write there (the server runs as root).
TEST(ServerChain, FileDevicesWriteOnlyBelowTheirFolder) {
    AppServer server;
    ASSERT_TRUE(server.started()) << server.log();
    const std::string elsewhere = server.dir().file("elsewhere");
    ASSERT_EQ(mkdir(elsewhere.c_str(), 0755), 0);
    const struct {
        const char* printer;
        std::string uri;
    } cases[] = {
        {"outside", "file://" + elsewhere},
        {"updown", "file://" + server.dir().file("out/../elsewhere")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.uri);
        ASSERT_EQ(server.command({"add", "-d", c.printer, "-m", "kvsample-mono", "-v", c.uri}), 0);
        std::string out;
        ASSERT_EQ(server.ipptool(
                      {"-t", "-f", KV_SAMPLE_PDF, "-d", "filetype=application/pdf", "-d",
                       "job_name=outside", "-d", "color_mode=monochrome",
                       server.printer_uri(c.printer), KV_PRINTERAPP_IPP_DIR "/print-file.test"},
                      &out),
                  0)
            << out;
        // PAPPL pauses the printer and keeps retrying the device.
        const std::string refused =
            "[Printer " + std::string(c.printer) + "] Unable to open device";
        EXPECT_TRUE(printerapp_test::wait_for(
            [&] {
                const std::string log = server.log();
                return log.find("File devices write only below") != std::string::npos &&
                       log.find(refused) != std::string::npos;
            },
            30))
            << server.log();
        // The job waits for its device; cancelled, the server ends at once.
        EXPECT_EQ(server.command({"cancel", "-a", "-d", c.printer}), 0);
    }
    EXPECT_TRUE(e2e::list_dir(elsewhere).empty());
}

TEST(ServerChain, PostScriptGoesThroughGstopdfFirst) {
    AppServer server;
    ASSERT_TRUE(server.started()) << server.log();
    ASSERT_TRUE(server.add_printer("kvm", "kvsample-mono"));
    int job = 0;
    ASSERT_EQ(print(server, KV_SAMPLE_PS, "application/postscript", "ps-sample", &job), "completed")
        << server.log();
    const auto pages = printerapp_test::preview_pages(server.device_dir("kvm") + "/ps-sample.prn",
                                                      server.dir().file("png"));
    ASSERT_TRUE(pages);
    ASSERT_EQ(pages->size(), 4u);
    EXPECT_EQ((*pages)[0].color_space, "K");
}

}  // namespace
