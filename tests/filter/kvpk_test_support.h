// SPDX-License-Identifier: Apache-2.0
// Helpers for the tests that run the stand-in module programs: where they
// are, their fault and log environment, and a watchdog so
// that a client waiting for ever fails the test instead of hanging it.
#pragma once

#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "temp_file.h"

namespace kvtest {

/// True when this build starts our stand-in (KV_MODULE_DIR points into the
/// build tree), so module-mode tests can run.
inline bool stand_in_installed() {
#ifdef KV_ZQRENDERMODULE
    std::error_code ec;
    return std::filesystem::equivalent(KV_MODULE_DIR "/zqrendermodule", KV_ZQRENDERMODULE, ec);
#else
    return false;
#endif
}

#define KV_REQUIRE_STAND_IN()                                                           \
    if (!kvtest::stand_in_installed())                                                  \
    GTEST_SKIP() << "KV_MODULE_DIR does not hold the stand-in modules; configure with " \
                    "-DKV_MODULE_DIR=<build>/standins/modules"

/// Sets the stand-in's fault and log variables for the life of the object;
/// ignores SIGPIPE as the filter does and arms a watchdog alarm.
class StandInEnv {
  public:
    explicit StandInEnv(const std::string& fault = "")  {
        signal(SIGPIPE, SIG_IGN);
        alarm(60);
        setenv("KV_STUB_MODULE_LOG", log_.path().c_str(), 1);
        if (fault.empty()) {
            unsetenv("KV_STUB_MODULE_FAULT");
        } else {
            setenv("KV_STUB_MODULE_FAULT", fault.c_str(), 1);
        }
    }
    ~StandInEnv() {
        alarm(0);
        unsetenv("KV_STUB_MODULE_LOG");
        unsetenv("KV_STUB_MODULE_FAULT");
    }
    /// The log lines the module wrote so far.
    std::vector<std::string> log() const { return log_.lines(); }

  private:
    TempFile log_;
};

}  // namespace kvtest
