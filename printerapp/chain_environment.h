// SPDX-License-Identifier: Apache-2.0
// The environment the programs of the chain run with: the server's own, with
// PPD naming the printer's model (kvpdfdrv, pdftopdf and kvrasterpdl read the
// model from it) and the CUPS filter variables the cups-filters programs
// expect. DEVICE_URI is never passed: the device belongs to the server, and a
// URI may hold credentials.
#pragma once

#include <string>
#include <vector>

/// "NAME=value" entries for a job in `content_type` on `printer_name` with
/// the model's PPD; TMPDIR is `temp_dir` when one is given (job_temp_dir.h).
std::vector<std::string> chain_environment(const std::string& ppd_path,
                                           const std::string& printer_name,
                                           const std::string& content_type,
                                           const std::string& temp_dir = "");
