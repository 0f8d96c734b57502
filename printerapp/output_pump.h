// SPDX-License-Identifier: Apache-2.0
// Carries the printer data the chain writes to a pipe on to the printer's
// PAPPL device, in a thread of its own so the job's thread can keep feeding
// the chain. While it waits it watches the job: when the job is cancelled,
// or the device refuses data, it calls `stop` once (which ends the chain's
// processes) and then drains the pipe to its end.
//
// Contract: the pump owns the read end it is given; `finish` (or the
// destructor) returns once the pipe has ended, that is once every process
// that held its write end has exited or closed it.
#pragma once

#include <pappl/pappl.h>

#include <atomic>
#include <functional>
#include <thread>

#include "owned_fd.h"

class OutputPump {
  public:
    OutputPump(Fd fd, pappl_device_t* device, pappl_job_t* job, std::function<void()> stop);
    ~OutputPump();
    OutputPump(const OutputPump&) = delete;
    OutputPump& operator=(const OutputPump&) = delete;

    /// Waits for the end of the pipe; true when every byte reached the device.
    bool finish();
    /// Bytes written to the device so far.
    size_t bytes() const { return bytes_; }

  private:
    void run();
    void stop_once();

    Fd fd_;
    pappl_device_t* device_;
    pappl_job_t* job_;
    std::function<void()> stop_;
    bool stopped_ = false;
    bool device_failed_ = false;
    std::atomic<size_t> bytes_{0};
    std::thread thread_;
};
