// SPDX-License-Identifier: Apache-2.0
// The lines CUPS filters write to standard error, as the server reads them.
#include <gtest/gtest.h>

#include "chain_message.h"

namespace {

TEST(ChainMessage, ReadsEachKindOfLine) {
    using K = ChainMessage::Kind;
    const struct {
        const char* line;
        K kind;
        const char* text;
        int copies;
    } cases[] = {
        {"ERROR: can't make parameter.", K::kError, "can't make parameter.", 0},
        {"ERROR:no blank", K::kError, "no blank", 0},
        {"WARNING: low", K::kWarning, "low", 0},
        {"INFO: Printing page 2 of 4", K::kInfo, "Printing page 2 of 4", 0},
        {"DEBUG: mode direct", K::kDebug, "mode direct", 0},
        {"DEBUG2: more", K::kDebug, "more", 0},
        {"PAGE: 3 2", K::kPage, "3 2", 2},
        {"PAGE: 3", K::kPage, "3", 1},
        {"PAGE: 3 x", K::kPage, "3 x", 1},
        {"PAGE: 3 0", K::kPage, "3 0", 1},
        {"PAGE: 3 99999999999", K::kPage, "3 99999999999", 1},
        {"PAGE: 3 123456", K::kPage, "3 123456", 9999},
        {"PAGE: total 4", K::kPage, "total 4", 0},
        {"error: lower case", K::kOther, "error: lower case", 0},
        {"", K::kOther, "", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        const ChainMessage m = parse_chain_message(c.line);
        EXPECT_EQ(m.kind, c.kind);
        EXPECT_EQ(m.text, c.text);
        EXPECT_EQ(m.copies, c.copies);
    }
}

}  // namespace
