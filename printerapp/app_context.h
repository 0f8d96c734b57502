// SPDX-License-Identifier: Apache-2.0
// What the PAPPL callbacks of kvprinterapp share: the models read at start-up
// and the problems met while reading them. Built once in main, read-only
// afterwards.
#pragma once

#include <pappl/pappl.h>

#include <string>
#include <vector>

#include "model_info.h"

struct AppContext {
    std::string model_dir;
    std::vector<ModelInfo> models;
    std::vector<std::string> problems;  // PPDs that were left out, and why
    std::vector<pappl_pr_driver_t> drivers;  // one per model, naming its strings
    bool serving = false;               // the sub-command is "server"
};
