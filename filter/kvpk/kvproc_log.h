// SPDX-License-Identifier: Apache-2.0
// The module client's CUPS log line: "ERROR: " + message + "\n" on stderr.
#pragma once

/// Writes "ERROR: ", the printf-formatted message and one newline to stderr.
void kvprocLogError(const char* format, ...) __attribute__((format(printf, 1, 2)));
