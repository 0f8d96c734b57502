// SPDX-License-Identifier: Apache-2.0
// A private cupsd for the tests: its own ServerRoot, spool, logs and
// loopback port in a temporary directory, the system's filters and
// backends, every request allowed. Needs root.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "e2e_process.h"

namespace printerapp_test {

class PrivateCupsd {
  public:
    PrivateCupsd();
    ~PrivateCupsd();
    PrivateCupsd(const PrivateCupsd&) = delete;
    PrivateCupsd& operator=(const PrivateCupsd&) = delete;

    /// Whether it answers.
    bool started() const { return started_; }
    /// Runs a CUPS client program against it; its exit status.
    int client(const std::vector<std::string>& argv, std::string* out = nullptr);
    /// Waits until `job` ("queue-N") is among the completed jobs.
    bool wait_completed(const std::string& queue, const std::string& job);
    std::string log() const;

  private:
    kvtest::TempDir dir_;
    int port_ = -1;
    pid_t pid_ = -1;
    bool started_ = false;
};

}  // namespace printerapp_test
