// SPDX-License-Identifier: Apache-2.0
// A model (model_info.h) as PAPPL's driver data: the supported and default
// values PAPPL answers Get-Printer-Attributes with and checks every job
// against, and the callbacks that print. PAPPL keeps pointers into the
// model's strings, so the model must outlive the printer (the catalog lives
// as long as the process).
#pragma once

#include <pappl/pappl.h>

#include "model_info.h"

/// Fills `data` (which PAPPL has cleared) for `model`.
void fill_driver_data(const ModelInfo& model, pappl_pr_driver_data_t* data);
