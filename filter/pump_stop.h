// SPDX-License-Identifier: Apache-2.0
// The filter's signal set-up: SIGTERM (CUPS cancelling the job) only raises a
// stop flag that the main flow tests; SIGPIPE is ignored, as CUPS expects of
// its filters, so a write to a module that has exited or to a closed output
// fails with EPIPE instead of killing the filter.
//
// Contract: the flag starts at 0 and, once set, stays set. The SIGTERM
// handler has no SA_RESTART, so a blocking read or write that it interrupts
// fails with EINTR. No other disposition is touched.
#pragma once

#include <csignal>

/// Set to 1 by the SIGTERM handler; read by the main flow.
extern volatile std::sig_atomic_t g_stop_requested;

/// Installs the SIGTERM handler and ignores SIGPIPE. 0, or -1 when either
/// cannot be installed.
int install_stop_handler();
