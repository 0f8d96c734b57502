// SPDX-License-Identifier: Apache-2.0
// A printer whose device does not answer (a socket:// printer that is off):
// the printer says "offline", the waiting job says why, and the next job is
// held instead of queueing behind it; once the device answers, both jobs
// print and the printer's reasons clear.
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "app_server.h"
#include "socket_printer.h"

namespace {

using printerapp_test::AppServer;
using printerapp_test::wait_for;

using printerapp_test::SocketPrinter;

TEST(ServerDeadDevice, ShownOfflineAndNewJobsHeld) {
    AppServer server;
    ASSERT_TRUE(server.started()) << server.log();
    const int port = e2e::free_port();
    ASSERT_GT(port, 0);
    std::string out;
    ASSERT_EQ(server.command({"add", "-d", "kvc", "-m", "kvsample-color", "-v",
                              "socket://127.0.0.1:" + std::to_string(port)},
                             &out),
              0)
        << out;
    const std::string uri = server.printer_uri("kvc");
    auto print = [&] {
        return server.ipptool({"-t", "-f", KV_SAMPLE_PDF, "-d", "filetype=application/pdf", "-d",
                               "job_name=dead", "-d", "color_mode=color", uri,
                               KV_PRINTERAPP_IPP_DIR "/print-file.test"});
    };
    auto reasons = [&] {
        server.ipptool({"-tv", uri, KV_PRINTERAPP_IPP_DIR "/printer-state.test"}, &out);
        return out;
    };
    ASSERT_EQ(print(), 0);
    EXPECT_TRUE(wait_for([&] { return reasons().find("offline") != std::string::npos; }, 60))
        << out << server.log();
    EXPECT_NE(server.job_attribute("kvc", 1, "job-state-reasons").find("printer-stopped"),
              std::string::npos);
    ASSERT_EQ(print(), 0);
    EXPECT_EQ(server.job_attribute("kvc", 2, "job-state"), "pending-held");

    SocketPrinter device(port);
    ASSERT_TRUE(device.listening());
    EXPECT_EQ(server.wait_job_done("kvc", 1), "completed") << server.log();
    EXPECT_EQ(server.wait_job_done("kvc", 2), "completed") << server.log();
    EXPECT_TRUE(wait_for([&] { return reasons().find("offline") == std::string::npos; }, 30))
        << out;
    EXPECT_GT(device.bytes(), 0u);
}

}  // namespace
