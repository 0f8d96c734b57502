// SPDX-License-Identifier: Apache-2.0
// The places kvprinterapp works with: installed paths compiled in from the
// build settings. The tests and a developer's tree replace the programs and
// the model folder through environment variables; a service sets none.
#pragma once

#include <string>

struct AppPaths {
    std::string model_dir;       // KVPRINTERAPP_MODEL_DIR: the model PPDs
    std::string filter;          // KVPRINTERAPP_FILTER: kvpdfdrv
    std::string rasterpdl;       // KVPRINTERAPP_RASTERPDL: kvrasterpdl
    std::string cups_serverbin;  // CUPS's server-bin folder (pdftopdf, gstopdf)
    std::string state_dir;       // default of the "state-directory" server option
    std::string spool_dir;       // default of the "spool-directory" server option
    int port = 0;                // default of the "server-port" server option
};

/// The paths of this process, read once from the environment.
const AppPaths& app_paths();
