// SPDX-License-Identifier: Apache-2.0
// While the rendering module renders (command 2), the filter is waiting for
// its answer and sends nothing, unless it is stopping: then command 240
// arrives, or the command pipe closes because the filter has gone. A SIGTERM
// to the module arrives through a self-pipe. JobWatch is the one wait of the
// module during a render: every read of the renderer's pages and every write
// to kvrasterpdl waits here, so a stop is seen within one poll, never after a
// blocking read or write that may not return.
#pragma once

#include <sys/types.h>

#include <string>

class JobWatch {
  public:
    /// `command_fd`: the filter's command pipe (never read here);
    /// `stop_fd`: read end of the SIGTERM self-pipe (-1: none).
    JobWatch(int command_fd, int stop_fd) : command_fd_(command_fd), stop_fd_(stop_fd) {}

    /// True once `fd` is ready for `events` (or has hung up or failed);
    /// false when the job is to stop, now or earlier.
    bool wait(int fd, short events);
    /// Waits until process `pid` (a child) has ended; false when the job is
    /// to stop first. The child is not reaped.
    bool wait_exit(pid_t pid);
    /// True once a stop was seen; checks without waiting.
    bool stopped();
    /// Why the job stopped ("" while it runs), for the log.
    const std::string& reason() const { return reason_; }

  private:
    bool stop_seen(short command_events, short stop_events);

    int command_fd_;
    int stop_fd_;
    std::string reason_;
};
