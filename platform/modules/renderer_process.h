// SPDX-License-Identifier: Apache-2.0
// The renderer child: Ghostscript, run as its own process with -dSAFER,
// reading the document through an inherited descriptor and writing one P6
// page after another to a pipe at the job's resolution. Its standard input is
// /dev/null and its messages go to standard error (the CUPS log).
#pragma once

#include <sys/types.h>

#include <string>

class RendererProcess {
  public:
    RendererProcess() = default;
    RendererProcess(const RendererProcess&) = delete;
    RendererProcess& operator=(const RendererProcess&) = delete;
    /// Stops a renderer that still runs and reaps it.
    ~RendererProcess();

    /// Starts `program` on the document behind `document_fd` at `dpi`; false
    /// (errno set) when it cannot be started.
    bool start(const std::string& program, int document_fd, int dpi);
    /// The read end of the page pipe, -1 before start.
    int pages_fd() const { return pages_fd_; }
    /// Closes the page pipe and waits: the exit status, 128 + signal number,
    /// or -1 when none was started.
    int finish();
    /// Sends SIGTERM, then waits as finish() does.
    int stop();

  private:
    pid_t pid_ = -1;
    int pages_fd_ = -1;
};
