// SPDX-License-Identifier: Apache-2.0
#include "job_cancel_guard.h"

bool job_canceled_before_print(pappl_job_t* job) {
    if (papplJobIsCanceled(job)) return true;
    // A job that is printing has no completion time yet.
    if (papplJobGetTimeCompleted(job) == 0) return false;
    papplLogJob(job, PAPPL_LOGLEVEL_INFO, "The job was cancelled before it started printing.");
    papplJobCancel(job);
    return true;
}
