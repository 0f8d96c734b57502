// SPDX-License-Identifier: Apache-2.0
// A job cancelled in the moment between PAPPL starting its thread and the
// thread taking the printer: PAPPL 1.3.1 takes it for a pending job, marks it
// cancelled, removes its document and sets its completion time, then the
// thread runs the job's filter all the same, on no file, and the job ends
// "aborted". The filters call this first: such a job is cancelled again, now
// as the printing job it has become, so that it ends "canceled", and the
// filter returns at once without printing.
#pragma once

#include <pappl/pappl.h>

/// True when `job` is cancelled (before or since its printing started): the
/// filter prints nothing and returns true.
bool job_canceled_before_print(pappl_job_t* job);
