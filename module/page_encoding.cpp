#include "page_encoding.h"

#include <cstdlib>

#include "job.h"

// Placeholder until the encoder interface lands: every band ends the job.
int encode_band(unsigned char* raster, const BandInfo*, ParamNode*, int, int) {
    std::free(raster);
    end_job();
    return -1;
}
