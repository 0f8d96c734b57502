// One open encoder instance: the printer name from zuoefInit, the job's
// parameters copied at zuoefStartJob, the raster writer on standard output
// (opened with the job's first page, closed when the job ends) and the page
// being written. Nothing of the caller's is referenced after a call returns.
#pragma once

#include <cups/raster.h>

#include <memory>
#include <optional>
#include <string>

#include "job_params.h"
#include "page_writer.h"

namespace zu {

struct RasterCloser {
    void operator()(cups_raster_t* r) const { cupsRasterClose(r); }
};
using RasterWriter = std::unique_ptr<cups_raster_t, RasterCloser>;

struct EncoderInstance {
    std::string printer_name;
    bool job_open = false;
    bool cancelled = false;  // pages started from now on are not written
    JobParams params;
    RasterWriter raster;
    std::optional<PageWriter> page;

    /// The raster writer on standard output, opened on first use; null when
    /// it cannot be opened.
    cups_raster_t* output();
    /// Completes an open page and closes the raster stream; 0 or 1.
    int close_job();
};

}  // namespace zu
