// SPDX-License-Identifier: Apache-2.0
// Module processes: probing whether the rendering module is installed,
// starting a module with its three pipes, and asking one to terminate.
//
// Contract: the forked child only makes async-signal-safe calls and ends with
// _exit on every failure (44 in the probe, 255 after a start), so it never
// returns into the filter's code. Descriptors are not marked close-on-exec:
// the module inherits standard input, output and error.
#pragma once

#include <sys/types.h>

#include "kvproc_channel.h"

/// 1 when the rendering module is installed, 0 when it is not (the probe
/// child exits with 44), -1 when the probe process cannot be created.
int kvprocProbeModule();

/// Starts the rendering module with "--format=", "--output=" and the pipe
/// descriptors. 0 with *pid and *pipes filled, or -1 (nothing left open).
int kvprocStartModule(pid_t* pid, kvprocPipes* pipes, int format, int out_fd);

/// As kvprocStartModule for the bidirectional module, with "--opt_list=".
int kvprocStartBidiModule(pid_t* pid, kvprocPipes* pipes, int format, int out_fd,
                          const char* opt_list);

/// Sends SIGTERM to `pid`; the result of kill, or -1 for an id <= 0.
int kvprocKillModule(pid_t pid);

/// Waits for `pid` without a time limit, resuming after a signal; the wait
/// status, or -1 when there is no such child.
int kvproc_wait_module(pid_t pid);
