// SPDX-License-Identifier: Apache-2.0
// The models kvprinterapp offers: one per PPD in the model folder, read once
// at start-up and kept, unchanged, for the life of the process (printers and
// their jobs read them from several threads).
#pragma once

#include <string>
#include <vector>

#include "model_info.h"

/// The models of every readable "*.ppd" or "*.ppd.gz" in `dir`, sorted by
/// driver name; a PPD that cannot be read is left out with one line in
/// `problems` (its file name and the reason).
std::vector<ModelInfo> load_models(const std::string& dir, std::vector<std::string>* problems);

/// The model named `driver_name` in `models`, or null.
const ModelInfo* find_model(const std::vector<ModelInfo>& models, std::string_view driver_name);
