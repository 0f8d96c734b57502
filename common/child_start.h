// SPDX-License-Identifier: Apache-2.0
// Starting a child program: the one way the programs of this tree start
// another (the filter its modules, the rendering module its renderer and
// kvrasterpdl, kvcaller kvrasterpdl, kvprinterapp its filter chains and
// kvrasterpdl).
//
// Contract of start_child:
// - The child starts with default signal dispositions and an empty signal
//   mask, whatever the caller ignores or blocks.
// - Of the caller's descriptors the program keeps 0, 1 and 2 and the ones the
//   request places, each at its target number (moved there with dup2, or kept
//   at its own number); every other descriptor is closed when the program
//   starts, also one the caller forgot to mark close-on-exec.
// - With null_stdin, descriptor 0 is /dev/null (unless a placement targets 0).
// - With die_with_parent, the child is sent SIGKILL when the thread that
//   started it ends, and a child whose parent has already gone never runs the
//   program.
// - With process_group 0 the child leads a new process group; with a pid it
//   joins that group (led by an earlier child of the caller), so the caller
//   can signal a whole chain at once. The group is set before start_child
//   returns.
// - Non-zero limits are set before the program starts (never above the
//   caller's own hard limits).
// - A failed exec, or a failed step before it, is reported to the caller
//   with its errno in `error`; that child ends with `failure_status`, so the
//   caller still waits for it (pid is set). A failed fork gives pid -1.
// - A caller that ignores SIGCHLD could not wait for its children; the
//   disposition is set back to the default first.
// Between fork and exec the child makes plain system calls only (no
// allocation, no locks) and ends with _exit on every failure.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <span>

/// The caller's descriptor `fd` becomes descriptor `target` of the child.
struct ChildPlacement {
    int fd;
    int target;
};

/// Resource limits of the child; 0 leaves a limit as the caller has it.
struct ChildLimits {
    uint64_t cpu_seconds = 0;    // RLIMIT_CPU: SIGXCPU at this much CPU time
    uint64_t address_bytes = 0;  // RLIMIT_AS
};

struct ChildRequest {
    const char* path = nullptr;
    char* const* argv = nullptr;
    char* const* envp = nullptr;  // null: the caller's environment
    std::span<const ChildPlacement> placements{};
    bool null_stdin = false;
    bool die_with_parent = false;
    pid_t process_group = -1;  // -1: the caller's; 0: a new one; else that group
    ChildLimits limits{};
    int failure_status = 127;
};

struct ChildStart {
    pid_t pid = -1;  // -1: no child was made
    int error = 0;   // errno of the fork, or of the exec (or a step before it)
};

/// Most placements a request may carry.
inline constexpr std::size_t kMaxChildPlacements = 8;

/// Starts the program of `request` as described above.
ChildStart start_child(const ChildRequest& request);
