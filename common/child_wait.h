// SPDX-License-Identifier: Apache-2.0
// Waiting for a child the caller started (child_start.h): the one wait of
// this tree.
//
// Contract: a wait interrupted by a signal is resumed, so only the child's
// end (or the lack of such a child) ends it. wait_child_until looks again
// every few milliseconds until its deadline and leaves a child that still
// runs then unreaped, for the caller to stop and wait for. A wait status is
// never negative: -1 stands for "no such child" and kChildStillRunning for a
// child that outlived the deadline.
#pragma once

#include <sys/resource.h>
#include <sys/types.h>

#include <chrono>

#include "child_start.h"

inline constexpr int kChildStillRunning = -2;

/// Waits for child `pid`: its wait status, or -1 (errno set) when there is
/// no such child. `usage` (may be null) receives the resources it used.
int wait_child(pid_t pid, rusage* usage = nullptr);

/// As wait_child, but up to `deadline` only: kChildStillRunning when the
/// child still runs then (it is looked at at least once).
int wait_child_until(pid_t pid, std::chrono::steady_clock::time_point deadline);

/// The exit status in `wait_status`, or 128 + the signal number for a child
/// that a signal ended; -1 stays -1.
int child_exit_code(int wait_status);

/// `started` with a child whose exec (or a step before it) failed waited
/// for: its pid then -1, its error kept. Any other start as it was.
ChildStart reap_failed_start(ChildStart started);
