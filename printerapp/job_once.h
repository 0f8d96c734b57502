// SPDX-License-Identifier: Apache-2.0
// Each job printed once. PAPPL 1.3 starts a pending job in a thread of its
// own whenever it checks for work and no job is marked as printing, and the
// job's thread marks the job only once it runs. A check that comes in
// between (a job submitted, or the printer resumed, just as another job
// ends) starts the same job a second time; from then on two threads take
// the printer's jobs. Every job path runs through run_job_once(): the first
// thread of a job prints it; another thread of the same job waits until it
// is done and returns its result, so the job is printed once and ends in
// one state. (PAPPL still ends such a job twice in its own code, which the
// app cannot reach.)
#pragma once

#include <pappl/pappl.h>

#include <functional>

/// Runs `print` for `job` in the first thread that comes with it, and
/// returns its result; a later thread with the same job waits for that
/// result and returns it without printing.
bool run_job_once(pappl_job_t* job, const std::function<bool()>& print);
