// SPDX-License-Identifier: Apache-2.0
// The job request (job_request.h) of a PAPPL job: PAPPL checks every job
// attribute against the printer's supported values and resolves defaults
// into pappl_pr_options_t; this reads that record.
#pragma once

#include <pappl/pappl.h>

#include "job_request.h"

struct AskedAttributes {
    bool resolution = false;   // the job carries printer-resolution
    bool page_ranges = false;  // the job carries page-ranges
};

/// The request that `options` describe. The resolution and the page range
/// are taken only when the job asked for them; PAPPL fills both in anyway.
JobRequest request_from_options(const pappl_pr_options_t& options, AskedAttributes asked);

/// Which of those attributes `job` carries.
AskedAttributes asked_attributes(pappl_job_t* job);
