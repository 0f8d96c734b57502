// Output stream of an encoder instance.
#include "encoder_instance.h"

#include <unistd.h>

namespace zu {

cups_raster_t* EncoderInstance::output() {
    if (!raster) raster.reset(cupsRasterOpen(STDOUT_FILENO, CUPS_RASTER_WRITE));
    return raster.get();
}

int EncoderInstance::close_job() {
    int status = 0;
    if (page) status = page->finish();
    page.reset();
    raster.reset();
    job_open = false;
    return status;
}

}  // namespace zu
