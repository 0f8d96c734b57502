// SPDX-License-Identifier: Apache-2.0
// The module client against the stand-in modules through real pipes: the
// commands and data blocks the module receives, the document bytes it passes
// to the output, direct mode, and every way a module can misbehave.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <numeric>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kvpk_client.h"
#include "kvpk_test_support.h"

namespace {

using Lines = std::vector<std::string>;

// Byte i is (i * 7 + i / 251) % 256. The product alone repeats after 256 bytes, so blocks cut at
// multiples of 4096 would start alike; the quotient shifts the pattern. Byte 0 is 0, but byte 4096
// is 0 + 16 = 16, so a block that is lost, sent twice or out of order shows up when the output is
// compared. The bytes include NUL, so lengths must be passed on explicitly.
std::string document(size_t n) {
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 7 + i / 251) % 256);
    return s;
}

// The expected log line of one data block. Command 7 carries the block's size as decimal text, and
// its length counts the digits plus one: 4096 gives "cmd 7 len 5 data 4096", 100 gives "cmd 7 len
// 4 data 100". The document bytes are not part of this line; they are checked through the output
// file.
std::string block(int n) {
    return "cmd 7 len " + std::to_string(std::to_string(n).size() + 1) + " data " +
           std::to_string(n);
}

// Only the command lines of a module log.
Lines commands(const Lines& log) {
    Lines out;
    for (const auto& l : log) {
        // Where " text " is absent, find gives npos and substr keeps the whole line, so the data
        // lines stay complete while logged text is cut off.
        if (l.starts_with("cmd ")) out.push_back(l.substr(0, l.find(" text ")));
    }
    return out;
}

// Gives each test an empty output file and a descriptor on it for the client. The test reads the
// file back by its path, and the descriptor stays the fixture's own: tests go on using it after
// the client is destroyed.
class ClientTest : public ::testing::Test {
  protected:
    void SetUp() override {
        KV_REQUIRE_STAND_IN();
        out_fd_ = open(out_.path().c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ASSERT_GE(out_fd_, 0);
    }
    void TearDown() override {
        // TearDown also runs after a SetUp that stopped early, and then the descriptor is still
        // -1.
        if (out_fd_ >= 0) close(out_fd_);
    }
    kvtest::TempFile out_;
    int out_fd_ = -1;
};

TEST_F(ClientTest, CutsTheDocumentIntoBlocksOfAtMost4096) {
    struct Case {
        const char* name;
        std::vector<int> calls;
        Lines blocks;  // sent by the calls
        int fill;      // waiting afterwards, sent by end output
    };
    // Waiting bytes go out as a block of their own and are not topped up from the next call. With
    // 3000 waiting and 5000 more, the blocks are 3000 and 4096, and 5000 - 4096 = 904 bytes wait;
    // merging would have given 4096 and 3904. A single call of 10000 sends two full blocks and
    // leaves 10000 - 8192 = 1808.
    const Case cases[] = {
        {"small call waits", {100}, {}, 100},
        {"4095 waits whole", {4095}, {}, 4095},
        {"4096 goes at once", {4096}, {block(4096)}, 0},
        {"waiting bytes are never merged", {3000, 2000}, {block(3000)}, 2000},
        {"waiting bytes then full blocks", {3000, 5000}, {block(3000), block(4096)}, 904},
        {"one long call", {10000}, {block(4096), block(4096)}, 1808},
        {"empty call", {0}, {}, 0},
    };
    for (const auto& c : cases) {
        kvtest::StandInEnv env;
        // The rows share one descriptor, and ftruncate does not move its offset. Without the lseek
        // the next document would start behind a hole of zero bytes and the comparison would fail.
        ASSERT_EQ(ftruncate(out_fd_, 0), 0);
        ASSERT_EQ(lseek(out_fd_, 0, SEEK_SET), 0);
        kvpkClient* client = kvpkNew(3, out_fd_);
        ASSERT_NE(client, nullptr) << c.name;
        ASSERT_EQ(client->mode, 1);
        EXPECT_EQ(kvpkSetJobAttr(client, "PageSize=A4;"), 0);
        EXPECT_EQ(kvpkStartOutput(client), 0);
        const std::string doc = document(std::accumulate(c.calls.begin(), c.calls.end(), 0u));
        size_t at = 0;
        for (int n : c.calls) {
            EXPECT_EQ(kvpkSendData(client, doc.data() + at, n), 0) << c.name;
            at += n;
        }
        EXPECT_EQ(client->fill, c.fill) << c.name;
        // Length 13 is the 12 characters of the option string plus its NUL. The log is compared
        // before output is ended, which proves that the bytes counted in fill have not been sent
        // yet.
        Lines expected = {"cmd 3 len 13", "cmd 1 len 0"};
        expected.insert(expected.end(), c.blocks.begin(), c.blocks.end());
        EXPECT_EQ(commands(env.log()), expected) << c.name;

        EXPECT_EQ(kvpkEndOutput(client), 0);
        EXPECT_EQ(kvpkDestroy(client), 0);
        // Ending the output first sends what still waits, so this last block must stand before
        // command 2. A row with nothing waiting gets no empty block.
        if (c.fill > 0) expected.push_back(block(c.fill));
        expected.insert(expected.end(), {"cmd 2 len 0", "cmd 240 len 0"});
        EXPECT_EQ(commands(env.log()), expected) << c.name;
        // The log is read right after the destroy call, so that call must not return before the
        // module has finished.
        EXPECT_EQ(env.log().back(), "exit") << c.name;
        EXPECT_TRUE(out_.read() == doc) << c.name << ": output differs from the document";
    }
}

TEST_F(ClientTest, FlushAndNextPageSendWaitingBytesFirst) {
    kvtest::StandInEnv env;
    kvpkClient* client = kvpkNew(3, out_fd_);
    ASSERT_NE(client, nullptr);
    const std::string doc = document(150);
    // A flush with nothing waiting still sends command 8, but no data block before it.
    EXPECT_EQ(kvpkFlushSendData(client), 0);
    EXPECT_EQ(kvpkSendData(client, doc.data(), 100), 0);
    EXPECT_EQ(kvpkFlushSendData(client), 0);
    EXPECT_EQ(kvpkSendData(client, doc.data() + 100, 50), 0);
    EXPECT_EQ(kvpkNextPage(client), 0);
    // A negative value is ordinary payload here: it travels as four bytes and is not taken for an
    // error.
    EXPECT_EQ(kvpkSetValue19(client, -2), 0);
    EXPECT_EQ(kvpkDestroy(client), 0);
    EXPECT_EQ(commands(env.log()), (Lines{"cmd 8 len 0", block(100), "cmd 8 len 0", block(50),
                                          "cmd 16 len 0", "cmd 19 len 4", "cmd 240 len 0"}));
    EXPECT_TRUE(out_.read() == doc) << "output differs from the document";
}

TEST_F(ClientTest, PageInfoFromTheModule) {
    kvtest::StandInEnv env;
    kvpkClient* client = kvpkNew(3, out_fd_);
    ASSERT_NE(client, nullptr);
    const std::string long_name(70, 'p');
    ASSERT_EQ(kvpkSetJobAttr(client, ("PageSize=" + long_name + ";Foo=bar;Duplex=True;").c_str()),
              0);
    kvpkPageInfo info;
    std::memset(&info, 0, sizeof info);
    // The option string names no binding edge, so this preset text must survive the call. The page
    // name, in contrast, is cut from 70 to 63 characters.
    std::strcpy(info.bind_edge, "kept");
    EXPECT_EQ(kvpkGetPageInfo(client, &info), 0);
    EXPECT_EQ(info.page_name, long_name.substr(0, 63));
    EXPECT_STREQ(info.duplex, "True");
    EXPECT_STREQ(info.bind_edge, "kept");
    EXPECT_EQ(kvpkGetPageInfo(client, nullptr), -1);
    EXPECT_EQ(kvpkDestroy(client), 0);
}

TEST_F(ClientTest, JobOptionStringLongerThanAPacketIsRefusedWhole) {
    kvtest::StandInEnv env;
    kvpkClient* client = kvpkNew(3, out_fd_);
    ASSERT_NE(client, nullptr);
    // The limit counts the NUL: 65534 characters make a payload of 65535 bytes, which is accepted,
    // and one more is refused. The log must show the second string alone, so the refusal comes
    // before anything is written and the client stays usable.
    const std::string too_long(65535, 'x');  // 65536 bytes with its NUL
    EXPECT_EQ(kvpkSetJobAttr(client, too_long.c_str()), -1);
    const std::string longest(65534, 'y');
    EXPECT_EQ(kvpkSetJobAttr(client, longest.c_str()), 0);
    EXPECT_EQ(kvpkDestroy(client), 0);
    EXPECT_EQ(commands(env.log()), (Lines{"cmd 3 len 65535", "cmd 240 len 0"}));
}

TEST_F(ClientTest, DirectModeCopiesAndKeepsAttributes) {
    kvtest::StandInEnv env("absent");
    kvpkClient* client = kvpkNew(3, out_fd_);
    ASSERT_NE(client, nullptr);
    EXPECT_EQ(client->mode, 0);
    EXPECT_EQ(kvpkSetJobAttr(client, "PageSize=A5;Duplex=None;"), 0);
    // This later attribute overrides the A5 set above, and its media size is reported below under
    // the short name A3. Likewise Duplex=None is reported as "False".
    EXPECT_EQ(kvpkSetAttr4(client, "updf:MediaSize=iso_a3_297x420mm;"), 0);
    EXPECT_EQ(kvpkSetAttr6(client, nullptr), -1);
    EXPECT_EQ(kvpkStartOutput(client), 0);
    EXPECT_EQ(kvpkFlushSendData(client), 0);
    EXPECT_EQ(kvpkNextPage(client), 0);
    EXPECT_EQ(kvpkSetValue18(client, 1), 0);
    const std::string doc = document(10000);
    EXPECT_EQ(kvpkSendData(client, doc.data(), 10), 0);
    EXPECT_EQ(out_.read(), doc.substr(0, 10)) << "written at once, not buffered";
    EXPECT_EQ(kvpkSendData(client, doc.data() + 10, 9990), 0);
    EXPECT_EQ(kvpkEndOutput(client), 0);
    kvpkPageInfo info;
    EXPECT_EQ(kvpkGetPageInfo(client, &info), 0);
    EXPECT_STREQ(info.page_name, "A3");
    EXPECT_STREQ(info.duplex, "False");
    EXPECT_EQ(kvpkDestroy(client), 0);
    EXPECT_TRUE(out_.read() == doc) << "output differs from the document";
    EXPECT_TRUE(env.log().empty()) << "no module was started";
}

TEST_F(ClientTest, DirectModeWriteToClosedOutputFails) {
    kvtest::StandInEnv env("absent");
    int p[2];
    ASSERT_EQ(pipe(p), 0);
    // With no reader left, the write fails with EPIPE. It also raises SIGPIPE, whose default
    // action would end the test process before -1 could be returned, so the signal must not be at
    // its default here.
    close(p[0]);
    kvpkClient* client = kvpkNew(3, p[1]);
    ASSERT_NE(client, nullptr);
    EXPECT_EQ(kvpkSendData(client, "abc", 3), -1);
    EXPECT_EQ(kvpkDestroy(client), 0);
    close(p[1]);
}

// Each row: a fault of the module, the operation it strikes, and what the
// operation must give. The client must then still be released without
// waiting for ever (the watchdog fails the test otherwise).
TEST_F(ClientTest, ModuleFaultsFailTheCallNeverHang) {
    const std::string doc = document(8192);
    struct Case {
        const char* fault;
        std::function<int(kvpkClient*)> op;
        int expected;
    };
    // A module's nonzero result is handed through as it is (5) by start output and command 18,
    // while -1 stands for a failed exchange. The data rows send 4096 bytes because a smaller call
    // would just wait in the client and never meet the fault.
    const Case cases[] = {
        {"exit-before-answer@3", [](kvpkClient* c) { return kvpkSetJobAttr(c, "a=1;"); }, -1},
        {"wrong-command@1", kvpkStartOutput, -1},
        {"nonzero-result@1", kvpkStartOutput, 5},
        {"top-bit-length@2", kvpkEndOutput, -1},
        // A payload nobody asked for is discarded; the next exchange still works.
        {"unexpected-payload@1",
         [](kvpkClient* c) { return kvpkStartOutput(c) == 0 ? kvpkFlushSendData(c) : -1; }, 0},
        {"exit-before-answer@17",
         [](kvpkClient* c) {
             kvpkPageInfo info{};
             return kvpkGetPageInfo(c, &info);
         },
         -1},
        {"short-payload@17",
         [](kvpkClient* c) {
             kvpkPageInfo info{};
             // The preset text tells a field that was cleared from one that was left alone: a
             // short payload must succeed and empty the name.
             std::strcpy(info.page_name, "old");
             return kvpkGetPageInfo(c, &info) == 0 && info.page_name[0] == '\0' ? 0 : 1;
         },
         0},
        {"nonzero-result@18", [](kvpkClient* c) { return kvpkSetValue18(c, 7); }, 5},
        {"exit-before-answer@7",
         [&doc](kvpkClient* c) { return kvpkSendData(c, doc.data(), 4096); }, -1},
        {"wrong-command@7", [&doc](kvpkClient* c) { return kvpkSendData(c, doc.data(), 4096); },
         -1},
    };
    for (const auto& c : cases) {
        kvtest::StandInEnv env(c.fault);
        kvpkClient* client = kvpkNew(3, out_fd_);
        ASSERT_NE(client, nullptr) << c.fault;
        EXPECT_EQ(c.op(client), c.expected) << c.fault;
        testing::internal::CaptureStderr();
        kvpkEndOutput(client);
        testing::internal::GetCapturedStderr();
        kvpkDestroy(client);
        // The part before '@' is the fault's name in the log. Without this check, a row that
        // expects 0 could pass although its fault never happened.
        const std::string mode(c.fault, std::strchr(c.fault, '@'));
        const Lines log = env.log();
        EXPECT_NE(std::find(log.begin(), log.end(), "fault " + mode), log.end())
            << c.fault << ": the fault did not strike";
    }
}

TEST_F(ClientTest, UnreadableDataBlockBreaksTheChannel) {
    // The module closed its data pipe: the bytes cannot be written, so the
    // response it would never send is not awaited and nothing more is sent.
    kvtest::StandInEnv env("close-data@7");
    kvpkClient* client = kvpkNew(3, out_fd_);
    ASSERT_NE(client, nullptr);
    // One round trip first: by its answer the module has closed the pipe.
    ASSERT_EQ(kvpkStartOutput(client), 0);
    const std::string doc = document(5000);
    EXPECT_EQ(kvpkSendData(client, doc.data(), 5000), -1);
    // Of the 5000 bytes, the first 4096 fail as a block. The remaining 904 must not be taken into
    // the buffer, or a later call would send them with a gap before them.
    EXPECT_EQ(client->fill, 0) << "fill keeps its value from entry";
    testing::internal::CaptureStderr();
    EXPECT_EQ(kvpkEndOutput(client), -1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "ERROR: kvpklib -->kvpkEndOutput\n\n");
    EXPECT_EQ(kvpkDestroy(client), -1) << "the module is terminated, not sent 240";
    // Whether the module read command 7 before it was terminated is a race;
    // what matters is that nothing followed the failed block.
    Lines seen = commands(env.log());
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.front(), "cmd 1 len 0");
    if (seen.size() > 1) {
        EXPECT_EQ(seen[1].rfind("cmd 7 ", 0), 0u) << seen[1];
    }
    EXPECT_LE(seen.size(), 2u);
}

TEST_F(ClientTest, RejectedBlockKeepsTheWaitingBytes) {
    kvtest::StandInEnv env("nonzero-result@7");
    kvpkClient* client = kvpkNew(3, out_fd_);
    ASSERT_NE(client, nullptr);
    const std::string doc = document(8000);
    ASSERT_EQ(kvpkSendData(client, doc.data(), 3000), 0);
    // The 3000 waiting bytes go first and are refused, so none of the 5000 new bytes are taken.
    // The module did answer, so the channel still works, and the next page call sends the same
    // 3000 again before command 16.
    EXPECT_EQ(kvpkSendData(client, doc.data() + 3000, 5000), -1);
    EXPECT_EQ(client->fill, 3000);
    EXPECT_EQ(kvpkNextPage(client), 0) << "the second try of the block is accepted";
    EXPECT_EQ(kvpkDestroy(client), 0);
    EXPECT_EQ(commands(env.log()),
              (Lines{block(3000), block(3000), "cmd 16 len 0", "cmd 240 len 0"}));
}

TEST_F(ClientTest, NextPageStopsAtARejectedBlock) {
    kvtest::StandInEnv env("nonzero-result@7");
    kvpkClient* client = kvpkNew(3, out_fd_);
    ASSERT_NE(client, nullptr);
    ASSERT_EQ(kvpkSendData(client, "abc", 3), 0);
    // Command 16 must not follow a refused block, or the page would end without its data. The
    // three bytes stay waiting, and end output sends them again before command 2.
    EXPECT_EQ(kvpkNextPage(client), -1);
    EXPECT_EQ(client->fill, 3);
    EXPECT_EQ(kvpkEndOutput(client), 0);
    EXPECT_EQ(kvpkDestroy(client), 0);
    EXPECT_EQ(commands(env.log()), (Lines{block(3), block(3), "cmd 2 len 0", "cmd 240 len 0"}));
}

TEST_F(ClientTest, BidiClientStartsWithoutProbeAndEndsWithPayload) {
    kvtest::StandInEnv env("absent");  // the probe would say "not installed"
    kvpkClient* client = kvpkBidiNew(3, out_fd_, "opts");
    ASSERT_NE(client, nullptr);
    EXPECT_EQ(client->mode, 1);
    EXPECT_EQ(kvpkSetValue18(client, 0x12345678), 0);
    // Here command 240 carries four bytes, where the plain client sends it empty. A null client
    // counts as success, unlike in kvpkDestroy, which gives -1.
    EXPECT_EQ(kvpkBidiDestroy(client), 0);
    EXPECT_EQ(kvpkBidiDestroy(nullptr), 0);
    const Lines log = env.log();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.front(), "start zqbidimodule format=3 argc=7 opt_list=opts");
    EXPECT_EQ(commands(log), (Lines{"cmd 18 len 4", "cmd 240 len 4"}));
}

TEST(ClientArgs, NullClientFails) {
    EXPECT_EQ(kvpkSetJobAttr(nullptr, "a=1"), -1);
    EXPECT_EQ(kvpkStartOutput(nullptr), -1);
    EXPECT_EQ(kvpkSendData(nullptr, "a", 1), -1);
    EXPECT_EQ(kvpkEndOutput(nullptr), -1);
    EXPECT_EQ(kvpkGetPageInfo(nullptr, nullptr), -1);
    EXPECT_EQ(kvpkDestroy(nullptr), -1);
}

}  // namespace
