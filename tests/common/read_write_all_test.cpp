// SPDX-License-Identifier: Apache-2.0
// read_all and write_all: a call a signal interrupts is resumed, unless the
// caller's stop flag is set by then (the way a program's SIGTERM ends a
// blocked transfer), and a descriptor that would block is waited for
// through the caller's FdWait until it says stop.
#include <fcntl.h>
#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <future>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "blocked_thread.h"
#include "owned_fd.h"
#include "read_write_all.h"

namespace {

using kvtest::InterruptingSignal;

constexpr int kPipeBytes = 4096;

struct SmallPipe {
    Fd read_end, write_end;
    SmallPipe() {
        make_pipe(&read_end, &write_end);
        fcntl(write_end.get(), F_SETPIPE_SZ, kPipeBytes);
    }
    void fill() const {
        const std::string full(kPipeBytes, 'f');
        EXPECT_EQ(write(write_end.get(), full.data(), full.size()), kPipeBytes);
    }
};

struct Outcome {
    bool whole = false;
    int error = 0;
};

struct InterruptCase {
    const char* name;
    bool reading;    // else writing into a full pipe
    bool stop_flag;  // the handler's flag ends the transfer
    bool whole;      // every byte moved in the end
};

// A thread sleeps in read or write; SIGUSR1 interrupts it; then the other
// end makes room or sends the bytes.
TEST(ReadWriteAll, InterruptedCallsResumeUnlessTheStopFlagIsSet) {
    const InterruptCase cases[] = {
        {"read resumed", true, false, true},
        {"read ended by the stop flag", true, true, false},
        {"write resumed", false, false, true},
        {"write ended by the stop flag", false, true, false},
    };
    for (const InterruptCase& c : cases) {
        SCOPED_TRACE(c.name);
        const InterruptingSignal signal;
        SmallPipe pipe;
        if (!c.reading) pipe.fill();
        const TransferStop stop{c.stop_flag ? &InterruptingSignal::raised : nullptr};
        std::promise<pid_t> tid;
        auto outcome = std::async(std::launch::async, [&] {
            tid.set_value(kvtest::thread_id());
            char bytes[10] = "123456789";
            const bool whole =
                c.reading ? read_all(pipe.read_end.get(), bytes, sizeof bytes, stop) == sizeof bytes
                          : write_all(pipe.write_end.get(), bytes, sizeof bytes, stop);
            return Outcome{whole, errno};
        });
        const pid_t thread = tid.get_future().get();
        ASSERT_TRUE(kvtest::blocked_in(thread, c.reading ? SYS_read : SYS_write));
        InterruptingSignal::interrupt(thread);
        while (InterruptingSignal::raised == 0) std::this_thread::yield();
        if (c.reading) {
            ASSERT_EQ(write(pipe.write_end.get(), "0123456789", 10), 10);
        } else {
            char drain[kPipeBytes + 10];
            ASSERT_GT(read(pipe.read_end.get(), drain, sizeof drain), 0);
        }
        const Outcome got = outcome.get();
        EXPECT_EQ(got.whole, c.whole);
        if (!c.whole) {
            EXPECT_EQ(got.error, EINTR);
        }
    }
}

TEST(ReadWriteAll, ReadStopsShortAtEndOfFile) {
    SmallPipe pipe;
    ASSERT_EQ(write(pipe.write_end.get(), "abc", 3), 3);
    pipe.write_end.reset();
    char bytes[8];
    EXPECT_EQ(read_all(pipe.read_end.get(), bytes, sizeof bytes), 3U);
}

// A non-blocking pipe that is full: each wait drains it (or says stop).
TEST(ReadWriteAll, WouldBlockWaitsThroughTheCallersWait) {
    SmallPipe pipe;
    fcntl(pipe.write_end.get(), F_SETFL, O_NONBLOCK);
    std::string received;
    int waits = 0;
    const FdWait drain = [&](int fd, short events) {
        EXPECT_EQ(fd, pipe.write_end.get());
        EXPECT_EQ(events, POLLOUT);
        ++waits;
        char chunk[kPipeBytes];
        const ssize_t n = read(pipe.read_end.get(), chunk, sizeof chunk);
        if (n > 0) received.append(chunk, static_cast<size_t>(n));
        return true;
    };
    const std::string bytes(5 * kPipeBytes + 7, 'x');
    ASSERT_TRUE(write_all(pipe.write_end.get(), bytes, TransferStop{nullptr, &drain}));
    char rest[kPipeBytes];
    const ssize_t n = read(pipe.read_end.get(), rest, sizeof rest);
    if (n > 0) received.append(rest, static_cast<size_t>(n));
    EXPECT_EQ(received, bytes);
    EXPECT_GE(waits, 4);

    pipe.fill();
    const FdWait refuse = [](int, short) { return false; };
    EXPECT_FALSE(write_all(pipe.write_end.get(), "more", TransferStop{nullptr, &refuse}));
    EXPECT_EQ(errno, EAGAIN);
    // Without a wait, a full non-blocking pipe ends the write at once.
    EXPECT_FALSE(write_all(pipe.write_end.get(), "more"));
    EXPECT_EQ(errno, EAGAIN);
}

}  // namespace
