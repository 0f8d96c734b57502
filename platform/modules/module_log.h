// SPDX-License-Identifier: Apache-2.0
// The rendering module's CUPS log lines on standard error, each written with
// one write so that it cannot interleave with the filter's lines:
//   "ERROR: zqrendermodule: ..."  one per failure, saying what the admin can do
//   "DEBUG: zqrendermodule: ..."  each stage of a job
//   "INFO: ..." and "PAGE: <page> <copies>"  progress and page accounting
// No line ever carries a job value (option values, the job option string,
// title, user name, DEVICE_URI): counts, statuses, reasons and paths of our
// own programs only.
#pragma once

#include <string>

void module_log_error(const std::string& message);
void module_log_debug(const std::string& message);
void module_log_info(const std::string& message);
/// "PAGE: <page> <copies>" after a page was handed over whole.
void module_log_page(int page, const std::string& copies);
