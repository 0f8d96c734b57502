// SPDX-License-Identifier: Apache-2.0
// The processes of a print chain as /proc shows them: parents, command lines,
// descendants; and waits with deadlines for processes to end, reaping what
// comes to this process.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace e2e {

/// Parent process id of `pid`, -1 when it is gone.
pid_t parent_of(pid_t pid);

/// The command line of `pid`, arguments separated by NUL ("" when gone).
std::string command_of(pid_t pid);

/// True while `pid` exists, a zombie included.
bool exists(pid_t pid);

/// Every process below `root`.
std::set<pid_t> descendants(pid_t root);

/// The first process below `root` whose command line contains `needle`
/// (waits for it up to `timeout`), -1 when none comes.
pid_t wait_for_descendant(pid_t root, const std::string& needle, std::chrono::milliseconds timeout);

/// Waits until none of `pids` exists, reaping any of them (or their
/// orphans) that are this process's children; false at the deadline.
bool wait_gone(const std::set<pid_t>& pids, std::chrono::milliseconds timeout);

/// Makes orphans of this process's descendants its children, so they can be
/// reaped by wait_gone instead of staying zombies under a PID 1 that does
/// not reap.
bool adopt_orphans();

}  // namespace e2e
