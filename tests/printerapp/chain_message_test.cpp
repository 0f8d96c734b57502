// SPDX-License-Identifier: Apache-2.0
// The lines CUPS filters write to standard error, as the server reads them,
// and what of a line may reach a job's message and the log.
#include <string>
#include <vector>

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

TEST(ChainMessage, PublicMessageHidesTheJobsValues) {
    // The job's title, user name, spool file and an option value.
    const std::vector<std::string> hidden = {"/var/spool/kv/p1j2-Salaries 2026.pdf",
                                             "Salaries 2026", "alice", "A4", "na_letter_8.5x11in"};
    const struct {
        const char* name;
        std::string text;
        std::string expected;
    } cases[] = {
        {"file", "loadFilename failed: /var/spool/kv/p1j2-Salaries 2026.pdf: damaged",
         "loadFilename failed: ...: damaged"},
        {"title and user", "alice's Salaries 2026 cannot print", "...'s ... cannot print"},
        {"values under 3 bytes stay", "A4 on na_letter_8.5x11in", "A4 on ..."},
        {"control bytes", "bad\x1b[2Jline\tend", "bad [2Jline end"},
        {"plain", "unable to find trailer dictionary", "unable to find trailer dictionary"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(public_message(c.text, hidden), c.expected) << c.name;
    }
    // Long lines end at the bound, on a character boundary, marked as cut.
    const std::string long_line = std::string(kMaxMessageBytes - 4, 'x') + "\xc3\xa9\xc3\xa9tail";
    const std::string cut = public_message(long_line, {});
    EXPECT_LE(cut.size(), kMaxMessageBytes);
    EXPECT_EQ(cut, std::string(kMaxMessageBytes - 4, 'x') + "...");
    EXPECT_EQ(public_message(std::string(kMaxMessageBytes, 'y'), {}).size(), kMaxMessageBytes);
}

}  // namespace
