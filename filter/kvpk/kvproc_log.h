// SPDX-License-Identifier: Apache-2.0
// The filter's CUPS log lines on standard error: the module client's
// "ERROR: " line, and "DEBUG: kvpdfdrv: " lines that tell an admin what the
// filter did (mode, module, counts, results). A DEBUG line never carries a
// job value (option values, the job option string, title, user name,
// DEVICE_URI): only counts, statuses, reasons and paths of our own programs.
#pragma once

/// Writes "ERROR: ", the printf-formatted message and one newline to stderr.
void kvprocLogError(const char* format, ...) __attribute__((format(printf, 1, 2)));

/// Writes "DEBUG: kvpdfdrv: ", the message and a newline to stderr in one
/// write, so the line cannot interleave with the module's lines.
void kvproc_log_debug(const char* format, ...) __attribute__((format(printf, 1, 2)));

/// The version this filter was built as.
const char* kvproc_version();
