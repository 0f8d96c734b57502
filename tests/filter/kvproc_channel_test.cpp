// SPDX-License-Identifier: Apache-2.0
// The command channel on the wire: command and data packets byte for byte,
// response decoding including the bad answers a module can give (another
// command, a negative length, end of file part-way, surplus payloads).
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kvpk_test_support.h"
#include "kvproc_channel.h"

namespace {

using Bytes = std::vector<unsigned char>;

// A pipe whose ends close with the object.
struct Pipe {
    // Index 0 is the read end and 1 the write end; -1 marks an end that is closed.
    int fd[2] = {-1, -1};
    Pipe() { EXPECT_EQ(pipe(fd), 0); }
    ~Pipe() {
        close_read();
        close_write();
    }
    // Setting -1 makes a second call harmless: the destructor would otherwise close the same
    // number again, which may by then belong to another open file.
    void close_read() {
        if (fd[0] >= 0) close(fd[0]);
        fd[0] = -1;
    }
    void close_write() {
        if (fd[1] >= 0) close(fd[1]);
        fd[1] = -1;
    }
    // The write end has to go first. While this process still holds it, read would block on the
    // emptied pipe instead of returning 0, and the loop would not end.
    Bytes drain() {
        close_write();
        Bytes out;
        unsigned char buf[4096];
        for (ssize_t n; (n = read(fd[0], buf, sizeof buf)) > 0;)
            out.insert(out.end(), buf, buf + n);
        return out;
    }
};

Bytes bytes_of(const std::string& s) {
    return Bytes(s.begin(), s.end());
}

TEST(ChannelWrite, CommandPacketsOnTheWire) {
    struct Case {
        const char* name;
        int command;
        std::string payload;
        Bytes wire;
    };
    // The header is two 16-bit numbers, low byte first: the command, then the payload length.
    // "4096" is built with length 5 to take in the literal's NUL, hence 05 00 and a closing 00 on
    // the wire.
    const Case cases[] = {
        {"bare header", 1, "", {0x01, 0x00, 0x00, 0x00}},
        {"data command for 4096",
         7,
         std::string("4096", 5),
         {0x07, 0x00, 0x05, 0x00, 0x34, 0x30, 0x39, 0x36, 0x00}},
        {"terminate with 4 bytes", 240, std::string(4, '\0'), {0xF0, 0x00, 0x04, 0x00, 0, 0, 0, 0}},
        {"32-bit value",
         18,
         std::string("\x78\x56\x34\x12", 4),
         {0x12, 0x00, 0x04, 0x00, 0x78, 0x56, 0x34, 0x12}},
    };
    for (const auto& c : cases) {
        Pipe p;
        const kvprocPipes pipes{p.fd[1], -1, -1};
        ASSERT_EQ(
            kvprocWriteCommand(pipes, c.command, c.payload.empty() ? nullptr : c.payload.data(),
                               c.payload.size()),
            0)
            << c.name;
        EXPECT_EQ(p.drain(), c.wire) << c.name;
    }
}

TEST(ChannelWrite, LengthFieldLimitIsEnforced) {
    // A file takes the place of the pipe because nobody reads while the packet is written, and
    // 65539 bytes may be more than a pipe holds, which would block the write.
    kvtest::TempFile file;
    const int fd = open(file.path().c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    const kvprocPipes pipes{fd, -1, -1};
    const std::string longest(65535, 'x');
    // 65535 is FF FF, the largest length two bytes can carry; with the 4-byte header the file
    // grows to 65539 bytes. One byte more would read as length 0 in that field.
    EXPECT_EQ(kvprocWriteCommand(pipes, 3, longest.data(), longest.size()), 0);
    const std::string data = file.read();
    ASSERT_EQ(data.size(), 65539u);
    EXPECT_EQ(data.substr(0, 4), std::string("\x03\x00\xFF\xFF", 4));

    const std::string too_long(65536, 'x');
    EXPECT_EQ(kvprocWriteCommand(pipes, 3, too_long.data(), too_long.size()), -1);
    EXPECT_EQ(kvprocWriteCommand(pipes, 3, nullptr, 5), -1);
    EXPECT_EQ(file.read().size(), 65539u) << "nothing of a refused packet is written";
    close(fd);
}

TEST(ChannelWrite, DataAndDeadReaders) {
    // Without this the write to a pipe that has lost its reader would kill the test process;
    // ignored, it fails and the call can return -1.
    signal(SIGPIPE, SIG_IGN);
    Pipe p;
    const kvprocPipes pipes{p.fd[1], -1, p.fd[1]};
    EXPECT_EQ(kvprocWriteData(pipes, "abc", 3), 0);
    EXPECT_EQ(kvprocWriteData(pipes, "zzz", 0), 0);
    EXPECT_EQ(kvprocWriteData(pipes, "zzz", -1), 0);
    p.close_read();
    EXPECT_EQ(kvprocWriteData(pipes, "abc", 3), -1);
    EXPECT_EQ(kvprocWriteCommand(pipes, 1, nullptr, 0), -1);
}

TEST(ChannelRead, DecodesAndRejectsResponses) {
    struct Case {
        const char* name;
        Bytes wire;
        int expected;         // result of the call
        int length;           // length out-parameter, when the header was good
        std::string payload;  // bytes handed out
    };
    // A response header is three 16-bit numbers, low byte first: command, result, length. FE FF is
    // therefore -2, and 04 80 is a negative length. Where the header is refused, the length keeps
    // the 99 set before the call. A payload that ends early still returns its result, with the
    // announced length and the bytes that came.
    const Case cases[] = {
        {"success", {0x11, 0, 0, 0, 0, 0}, 0, 0, ""},
        {"non-zero result", {0x11, 0, 5, 0, 0, 0}, 5, 0, ""},
        {"negative result sign-extended", {0x11, 0, 0xFE, 0xFF, 0, 0}, -2, 0, ""},
        {"payload with its NUL", {0x11, 0, 0, 0, 3, 0, 'a', 'b', 0}, 0, 3, std::string("ab", 3)},
        {"payload cut short by end of file", {0x11, 0, 0, 0, 10, 0, 'a', 'b'}, 0, 10, "ab"},
        {"another command", {0x12, 0, 0, 0, 0, 0}, -1, 99, ""},
        {"top bit set in the length", {0x11, 0, 0, 0, 0x04, 0x80, 'a', 'b', 'c', 'd'}, -1, 99, ""},
        {"header cut short", {0x11, 0, 0}, -1, 99, ""},
        {"end of file at once", {}, -1, 99, ""},
    };
    for (const auto& c : cases) {
        Pipe p;
        ASSERT_EQ(write(p.fd[1], c.wire.data(), c.wire.size()),
                  static_cast<ssize_t>(c.wire.size()));
        // Closing the writer lets the truncated rows meet end of file; otherwise the reader would
        // wait for the missing bytes.
        p.close_write();
        const kvprocPipes pipes{-1, p.fd[0], -1};
        int length = 99;
        Bytes payload;
        EXPECT_EQ(kvprocReadResponse(pipes, 17, &length, &payload), c.expected) << c.name;
        EXPECT_EQ(length, c.length) << c.name;
        EXPECT_EQ(payload, bytes_of(c.payload)) << c.name;
    }
}

TEST(ChannelRead, SurplusPayloadIsDiscardedAndTheStreamStaysInStep) {
    Pipe p;
    // Two answers back to back: command 1 with eight payload bytes, "surplus" and its NUL, then
    // command 2 with result 7 and no payload.
    const Bytes wire = {0x01, 0,   0,   0, 8,    0, 's', 'u', 'r', 'p',
                        'l',  'u', 's', 0, 0x02, 0, 7,   0,   0,   0};
    ASSERT_EQ(write(p.fd[1], wire.data(), wire.size()), static_cast<ssize_t>(wire.size()));
    p.close_write();
    const kvprocPipes pipes{-1, p.fd[0], -1};
    // The caller wants no payload, yet its eight bytes must still be read off; left in the pipe,
    // they would be taken for the header of the next answer.
    EXPECT_EQ(kvprocReadResponse(pipes, 1, nullptr, nullptr), 0);
    EXPECT_EQ(kvprocReadResponse(pipes, 2, nullptr, nullptr), 7);
    EXPECT_EQ(kvprocReadResponse(pipes, 2, nullptr, nullptr), -1);
}

}  // namespace
