// SPDX-License-Identifier: Apache-2.0
// The job's colour context: the three colour-library handles, created when a
// page's first band arrives, and the calibration data handed out when the
// encoder job started. Created by start_job, released by end_job.
#pragma once

#include <cstdint>

struct ColorContext {
    void* matching;        // from zucmsInitialize
    void* conversion;      // from zuctInitialize2
    void* halftone;        // from zuhtInitialize
    void* calib_data;      // from zuoefStartJob; may be null
    int16_t calib_index;   // KVOptCalibType - 1 (-1 when absent)
};
