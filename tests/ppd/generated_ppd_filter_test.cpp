// SPDX-License-Identifier: Apache-2.0
// kvpdfdrv's job option string from each generated PPD: every driver keyword
// line of the PPD text that kvpdfdrv reads stands in it with its value, in
// file order, ahead of the marked choices.
#include <cstdlib>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "generated_ppds.h"
#include "job_option_string.h"
#include "job_option_tables.h"

namespace {

TEST(GeneratedPpds, KvpdfdrvGetsEveryDriverKeywordItReads) {
    const std::set<std::string> filter_keys(kDriverKeywords.begin(), kDriverKeywords.end());
    for (const std::string& path : ppdtest::generated_ppds()) {
        SCOPED_TRACE(path);
        ASSERT_EQ(setenv("PPD", path.c_str(), 1), 0);
        const auto built = build_job_option_string(nullptr, 0, "alice", "report", "1");
        ASSERT_TRUE(built.has_value());
        std::string expected;
        for (const ppdtest::DriverLine& line : ppdtest::driver_lines(path))
            if (filter_keys.count(line.keyword) != 0)
                expected += line.keyword + "=" + line.value + ";";
        EXPECT_FALSE(expected.empty());
        EXPECT_EQ(built->substr(0, expected.size()), expected);
        // The marked choices follow, the model's defaults among them.
        EXPECT_NE(built->find(";PageSize=A4;"), std::string::npos) << *built;
        EXPECT_NE(built->find(";KVColorMode="), std::string::npos) << *built;
    }
}

}  // namespace
