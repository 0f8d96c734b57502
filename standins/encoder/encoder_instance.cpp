// SPDX-License-Identifier: Apache-2.0
// Output stream of the encoder and the end of a job.
#include "encoder_instance.h"

#include "raster_output.h"

namespace zu {

cups_raster_t* EncoderInstance::output() {
    return raster_output();
}

int EncoderInstance::close_job() {
    int status = 0;
    if (page) status = page->finish();
    if (!flush_raster_output()) status = 1;
    page.reset();
    job_open = false;
    return status;
}

}  // namespace zu
