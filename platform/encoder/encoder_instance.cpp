// SPDX-License-Identifier: Apache-2.0
// Output stream of the encoder and the end of a job.
#include "encoder_instance.h"

#include <unistd.h>

#include <memory>

namespace zu {

namespace {

struct RasterCloser {
    void operator()(cups_raster_t* r) const { cupsRasterClose(r); }
};

// The writer puts every header and line out as it gets it, so nothing is lost
// when the process ends without closing it; closing only frees it.
std::unique_ptr<cups_raster_t, RasterCloser>& process_stream() {
    static std::unique_ptr<cups_raster_t, RasterCloser> stream;
    return stream;
}

}  // namespace

cups_raster_t* EncoderInstance::output() {
    auto& stream = process_stream();
    if (!stream) stream.reset(cupsRasterOpen(STDOUT_FILENO, CUPS_RASTER_WRITE));
    return stream.get();
}

int EncoderInstance::close_job() {
    int status = 0;
    if (page) status = page->finish();
    page.reset();
    job_open = false;
    return status;
}

}  // namespace zu
