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

/// Writes "ERROR: kvpdfdrv: ", the message and a newline in one write, and
/// keeps the message as the reason the job failed. CUPS shows the job's
/// first ERROR line beside the job and the last one beside the printer, so
/// kvproc_log_repeat_reason() writes it once more after the generic lines
/// the filter must also write (such as "ERROR: kvpkNew").
void kvproc_log_reason(const char* format, ...) __attribute__((format(printf, 1, 2)));

/// Writes the kept reason again as an ERROR line, once; nothing without one.
void kvproc_log_repeat_reason();

/// The advice of a line about a child the filter could not start for want of
/// resources.
inline constexpr const char* kvprocShortageAdvice =
    "the system or the user that runs the filters is short of processes, open files or "
    "memory; nothing was printed: restart the job once the server is less busy, or raise "
    "those limits";

/// The version this filter was built as.
const char* kvproc_version();
