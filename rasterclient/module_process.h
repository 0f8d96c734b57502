// SPDX-License-Identifier: Apache-2.0
// A running kvrasterpdl: started with the read ends of a command pipe and a
// data pipe as argv[1] and argv[2], followed by options, user and title. The
// caller writes to both pipes and then waits for the exit status. A write to
// a module that has gone away fails instead of raising SIGPIPE.
//
// kvrasterpdl is started with start_with_pipes (child_pipes.h): default signal
// dispositions and mask, /dev/null on standard input, only its two pipe ends
// besides 0 to 2, and it dies with the thread that started it. A program that
// cannot be run makes start() fail with the exec's errno.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>
#include <vector>

#include "fd_wait.h"
#include "owned_fd.h"

class ModuleProcess {
  public:
    ModuleProcess() = default;
    ~ModuleProcess();
    ModuleProcess(const ModuleProcess&) = delete;
    ModuleProcess& operator=(const ModuleProcess&) = delete;

    /// Starts `program`; false (with errno set) when it cannot be started or
    /// run. With `output_fd` 0 or more, the module's standard output is that
    /// descriptor instead of the caller's; `env` ("NAME=value" entries)
    /// replaces the caller's environment when given.
    bool start(const std::string& program, const std::string& options, const std::string& user,
               const std::string& title, int output_fd = -1,
               const std::vector<std::string>* env = nullptr);
    /// From now on every write waits through `wait` (pipes non-blocking), so
    /// the caller can stop a write that the module does not take.
    void set_wait(FdWait wait);
    /// Writes all bytes to the command or data pipe; false once the module
    /// has stopped reading (or the wait says stop).
    bool write_command(const void* bytes, size_t count);
    bool write_data(const void* bytes, size_t count);
    /// Like write_data, but the data pipe takes references to the caller's
    /// pages (vmsplice) instead of a copy: the caller must not change them
    /// until kvrasterpdl has read them (lent_band_buffers.h). Copies where the
    /// kernel cannot lend.
    bool lend_data(const void* bytes, size_t count);
    /// Writes both byte runs at once, each as its pipe takes it, so a module
    /// that reads them in any interleaving never waits on the caller.
    bool write_both(const std::string& command_bytes, const std::string& data_bytes);
    /// Closes both pipes and waits: the exit status, 128 + signal number for
    /// a module killed by a signal, or -1 when it was never started.
    int finish();
    /// Sends SIGKILL, then waits as finish() does.
    int kill_and_finish();
    /// The write end of the data pipe (-1 when none runs), for a caller that
    /// moves raster into it without write_data (splice); non-blocking when a
    /// wait is set.
    int data_fd() const { return data_.get(); }
    /// The module's process id, -1 when none runs.
    pid_t pid() const { return pid_; }

  private:
    // Writes all bytes to `pipe`, waiting through wait_ when one is set.
    bool write_to(const Fd& pipe, const void* bytes, size_t count);

    pid_t pid_ = -1;
    Fd cmd_;
    Fd data_;
    FdWait wait_;
};
