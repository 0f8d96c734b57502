// SPDX-License-Identifier: Apache-2.0
// Where a file device may write: /dev/null, or its folder and below by the
// path's own components.
#include <gtest/gtest.h>

#include "file_device.h"

namespace {

TEST(FileDevice, WritesOnlyBelowItsFolder) {
    const struct {
        const char* path;
        const char* directory;
        bool allowed;
    } cases[] = {
        {"/dev/null", "", true},
        {"/var/lib/kv/out", "", false},
        {"/srv/out", "/srv/out", true},
        {"/srv/out/job.prn", "/srv/out", true},
        {"/srv/out/a/b.prn", "/srv/out", true},
        {"/srv/outside.prn", "/srv/out", false},
        {"/srv/out/../etc/shadow", "/srv/out", false},
        {"/srv/out/./x", "/srv/out", false},
        {"/srv/out//x", "/srv/out", false},
        {"/srv/out/x/..", "/srv/out", false},
        {"/etc/shadow", "/srv/out", false},
        {"/srv", "/srv/out", false},
        {"relative/out", "/srv/out", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(file_device_path_allowed(c.path, c.directory), c.allowed)
            << c.path << " in " << c.directory;
    }
}

}  // namespace
