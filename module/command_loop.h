// SPDX-License-Identifier: Apache-2.0
// The command loop of the raster module: waits on the command descriptor,
// reads one 4-byte command header at a time (command, size; little-endian,
// signed 16-bit) and dispatches start of job, band, end of job and cancel
// (raster_commands.h). It owns the job's parameter list for the whole run.
#pragma once

#include "job.h"

/// The job's texts as the caller passed them; any may be null.
struct JobTexts {
    const char* options;
    const char* user;
    const char* title;
};

/// Runs until the job ends; returns the exit status: 0 after an end of job
/// whose end_job succeeded, 1 on every failure.
int run_command_loop(ModuleFds fds, JobTexts texts);

/// Copies of a start-of-job payload: its leading base-10 number (clamped to
/// int), 0 when it has no digits.
int parse_copies(const char* payload, int size);
