// The band command of the raster module: reads one band header and its raster
// from the data channel, adds the band to the page being assembled and, once
// the page's last band has arrived, hands the whole page to the encoder.
// Returns 0 on success and -1 when the job must end.
#pragma once

#include "job.h"

struct PageAccumulator;
using PageAcc = PageAccumulator;

/// The page being assembled; null between jobs.
extern PageAcc* g_page_acc;

/// Handles one band command whose header is `size` bytes long.
int band_command(ModuleFds* fds, int size, ParamNode* list);
