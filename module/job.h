// SPDX-License-Identifier: Apache-2.0
// Job lifecycle of the raster module: the module-wide encoder handle and colour
// context, and the operations that open, cancel and end the job. end_job
// forgets what it releases, so every failure path may call it again safely.
#pragma once

#include "color_context.h"
#include "param_list.h"

struct ModuleFds {
    int cmd_fd;
    int data_fd;
};

/// Encoder instance handle; null while no encoder instance is open.
extern void* g_encoder;
/// The job's colour context; null while no job is open.
extern ColorContext* g_color_ctx;

/// Reads exactly `count` bytes; 0 on success, -1 on a read error or end of stream.
int read_full(int fd, void* buf, int count);
/// Opens the encoder instance and job and creates the colour context.
/// 0, -1, or the non-zero result of zuoefStartJob; on failure nothing stays open.
int start_job(ModuleFds* fds, ParamNode* list);
/// Releases the colour context and ends the encoder; returns zuoefTerm's result.
int end_job();
/// Asks the encoder to cancel the job; the instance stays open.
void cancel_job();
