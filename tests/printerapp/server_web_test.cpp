// SPDX-License-Identifier: Apache-2.0
// The web pages PAPPL serves for a printer, loaded in headless Chromium (as
// a user would open them): the printer's page shows its model and its last
// job, its media page the media loaded in its trays. Skips when Chromium is
// not installed.
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app_server.h"

namespace {

using printerapp_test::AppServer;

const char* const kChromium = "/usr/bin/chromium";

// The page at `url` as Chromium has built it (its DOM, after scripts).
std::string page_dom(const AppServer& server, const std::string& url, const std::string& name) {
    const std::string profile = server.dir().file("chromium-" + name);
    const std::string out = server.dir().file(name + ".html");
    const e2e::RunResult r =
        e2e::run({kChromium, "--headless", "--no-sandbox", "--disable-gpu", "--disable-quic",
                  "--no-first-run", "--disable-background-networking", "--disable-component-update",
                  "--disable-sync", "--user-data-dir=" + profile, "--dump-dom", url},
                 {{"HOME", server.dir().path()}}, out);
    EXPECT_EQ(r.status, 0) << r.err;
    return e2e::read_file(out);
}

TEST(ServerWeb, PrinterPagesShowModelMediaAndLastJob) {
    if (access(kChromium, X_OK) != 0) GTEST_SKIP() << "Chromium is not installed";
    AppServer server;
    ASSERT_TRUE(server.started()) << server.log();
    ASSERT_TRUE(server.add_printer("kvp", "printerapp_presets"));
    std::string out;
    ASSERT_EQ(server.ipptool({"-t", "-f", KV_SAMPLE_PDF, "-d", "filetype=application/pdf", "-d",
                              "job_name=web-sample", "-d", "color_mode=monochrome",
                              server.printer_uri("kvp"), KV_PRINTERAPP_IPP_DIR "/print-file.test"},
                             &out),
              0)
        << out;
    ASSERT_EQ(server.wait_job_done("kvp", 1), "completed") << server.log();

    const std::string base = "http://localhost:" + std::to_string(server.port()) + "/kvp";
    const std::string status = page_dom(server, base + "/", "status");
    EXPECT_NE(status.find("<title>kvp - kvprinterapp</title>"), std::string::npos) << status;
    EXPECT_NE(status.find("KVSample Preset 600"), std::string::npos) << status;
    EXPECT_NE(status.find("web-sample"), std::string::npos) << status;
    EXPECT_NE(status.find("Idle"), std::string::npos) << status;

    const std::string media = page_dom(server, base + "/media", "media");
    EXPECT_NE(media.find("Tray 1"), std::string::npos) << media;
    EXPECT_NE(media.find("value=\"iso_a4_210x297mm\" selected"), std::string::npos) << media;
    EXPECT_NE(media.find("value=\"iso_a5_148x210mm\""), std::string::npos) << media;
}

}  // namespace
