// SPDX-License-Identifier: Apache-2.0
// Module processes: probing whether the rendering module is installed,
// starting a module with its three pipes, and asking one to terminate.
//
// Contract: modules are started through start_child (child_start.h): default
// signal dispositions, an empty signal mask, standard input from /dev/null,
// and of the filter's other descriptors only the module's three pipe ends
// (at the numbers its command line names) and the output descriptor. The
// child ends with 44 (probe) or 255 (start) when the program cannot be run,
// and the filter still waits for it as before; the failed exec itself is
// only reported in a DEBUG line.
//
// The probe tells "no module" from "could not check": a module that is not
// installed or cannot be run as a program (exec fails with ENOENT, ENOTDIR,
// EACCES, EPERM, ENOEXEC and the like, or the program exits 44) means no
// module; a probe that cannot be made for want of resources (fork, pipe,
// descriptors, memory) or whose exec fails for such a reason means the
// filter cannot know, and the job must fail rather than print the document
// raw.
#pragma once

#include <sys/types.h>

#include "kvproc_channel.h"

/// What a probe found, for the log: the errno of a failed fork or exec (0
/// when the program ran) and the wait status (-1 when none was had).
struct kvprocProbeDetail {
    int error = 0;
    int status = -1;
};

/// 1 when the rendering module is installed, 0 when it is not (the probe
/// child exits with 44, or its exec finds no program to run), -1 when the
/// probe cannot be made or its exec fails for want of resources.
int kvprocProbeModule();
/// The same, telling why in `detail` (may be null).
int kvproc_probe_module(kvprocProbeDetail* detail);

/// True when an exec that failed with `error` means the program is missing or
/// is no program this system can run (as opposed to a passing shortage).
bool kvproc_exec_error_means_absent(int error);

/// Path of the rendering module the filter probes and starts.
const char* kvproc_render_module_path();

/// Starts the rendering module with "--format=", "--output=" and the pipe
/// descriptors. 0 with *pid and *pipes filled, or -1 (nothing left open,
/// errno telling why the pipes or the process could not be made).
int kvprocStartModule(pid_t* pid, kvprocPipes* pipes, int format, int out_fd);

/// As kvprocStartModule for the bidirectional module, with "--opt_list=".
int kvprocStartBidiModule(pid_t* pid, kvprocPipes* pipes, int format, int out_fd,
                          const char* opt_list);

/// Sends SIGTERM to `pid`; the result of kill, or -1 for an id <= 0.
int kvprocKillModule(pid_t pid);
