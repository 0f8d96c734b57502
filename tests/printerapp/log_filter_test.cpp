// SPDX-License-Identifier: Apache-2.0
// The server's log filter: PAPPL's per-client debug lines (its request
// dumps) and its debug dumps of job options never pass, every other line does, and no URI keeps its user or
// password, whatever characters the password holds.
#include <string>

#include <gtest/gtest.h>

#include "log_filter.h"

namespace {

TEST(LogFilter, LeavesOutClientDebugLines) {
    const struct {
        const char* line;
        bool kept;
    } cases[] = {
        {"D [2026-12-17T22:40:00.000Z] [Client 3] Print-Job job-name (nameWithoutLanguage) "
         "secret",
         false},
        {"D [2026-12-17T22:40:00.000Z] [Client 12] Get-Jobs \"requesting-user-name\"='alice'",
         false},
        {"I [2026-12-17T22:40:00.000Z] [Client 3] Accepted connection from 'localhost'.", true},
        {"D [2026-12-17T22:40:00.000Z] [Job 1] mode direct", true},
        {"D [2026-12-17T22:40:00.000Z] [Job 1] media-col.source='tray-1'", false},
        {"D [2026-12-17T22:40:00.000Z] [Job 1] xsize=9522, xstart=199", false},
        {"D [2026-12-17T22:40:00.000Z] [Job 1] Started kvrasterpdl (pid 6580) for 600 dpi.",
         true},
        {"I [2026-12-17T22:40:00.000Z] [Job 1] Completed, job-impressions-completed=1.", true},
        {"E [2026-12-17T22:40:00.000Z] [Printer kvc] Unable to open device.", true},
        {"", true},
    };
    for (const auto& c : cases) EXPECT_EQ(keep_log_line(c.line), c.kept) << c.line;
}

TEST(LogFilter, MasksUriCredentials) {
    const struct {
        const char* line;
        const char* masked;
    } cases[] = {
        {"Unable to open device 'socket://alice:PW@printer:9100'.",
         "Unable to open device 'socket://***@printer:9100'."},
        {"uri ipp://frank:PW;x=1@host/x and http://h/p", "uri ipp://***@host/x and http://h/p"},
        {"ipps://u:p/a@b@host:631/ipp/print", "ipps://***@host:631/ipp/print"},
        {"two: ipp://a:1@h1/x \"socket://b:2@h2\"", "two: ipp://***@h1/x \"socket://***@h2\""},
        {"no credentials: ipp://localhost:8632/ipp/print/kvc",
         "no credentials: ipp://localhost:8632/ipp/print/kvc"},
        {"mailto-like user@host and a://", "mailto-like user@host and a://"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(mask_uri_credentials(c.line), c.masked) << c.line;
}

}  // namespace
