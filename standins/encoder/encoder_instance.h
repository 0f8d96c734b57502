// SPDX-License-Identifier: Apache-2.0
// One open encoder instance: the printer name from zuoefInit, the job's
// parameters copied at zuoefStartJob and the page being written. Pages go to
// one CUPS raster stream on standard output per process, opened with the
// first page, so that the pages of a second job (or instance) in the same
// process continue the same readable stream. Nothing of the caller's is
// referenced after a call returns.
#pragma once

#include <cups/raster.h>

#include <optional>
#include <string>

#include "job_params.h"
#include "page_writer.h"

namespace zu {

struct EncoderInstance {
    std::string printer_name;
    bool job_open = false;
    bool cancelled = false;  // pages started from now on are not written
    JobParams params;
    std::optional<PageWriter> page;

    /// The process's raster writer on standard output, opened on first use;
    /// null when it cannot be opened.
    static cups_raster_t* output();
    /// Completes an open page and ends the job; 0 or 1.
    int close_job();
};

}  // namespace zu
