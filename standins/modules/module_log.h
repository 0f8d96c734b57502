// SPDX-License-Identifier: Apache-2.0
// The rendering module's CUPS log lines on standard error, each written with
// one write so that it cannot interleave with the filter's lines:
//   "ERROR: zqrendermodule: ..."  one per failure, saying what the admin can do
//   "WARNING: zqrendermodule: ..."  a job that prints, but slower than it should
//   "DEBUG: zqrendermodule: ..."  each stage of a job
//   "INFO: ..." and "PAGE: <page> <copies>"  progress and page accounting
// No line ever carries a job value (option values, the job option string,
// title, user name, DEVICE_URI): counts, statuses, reasons and paths of our
// own programs only.
#pragma once

#include <string>

void module_log_error(const std::string& message);
/// An ERROR line that is also kept as the job's reason: a failure the filter
/// follows with a generic line of its own (a refused data block gives
/// "kvpdfdrv write error"). CUPS shows a job's first ERROR line beside the
/// job and the last one beside the printer, so module_log_repeat_reason()
/// writes it again when the module answers the end of output.
void module_log_reason(const std::string& message);
/// The kept reason again, if there is one.
void module_log_repeat_reason();
void module_log_warning(const std::string& message);
void module_log_debug(const std::string& message);
void module_log_info(const std::string& message);
/// "PAGE: <page> <copies>" after a page was handed over whole.
void module_log_page(int page, const std::string& copies);
