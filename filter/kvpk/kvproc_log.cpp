// SPDX-License-Identifier: Apache-2.0
#include "kvproc_log.h"

#include <unistd.h>

#include <cstdarg>
#include <cstdio>

void kvprocLogError(const char* format, ...) {
    std::fputs("ERROR: ", stderr);
    va_list args;
    va_start(args, format);
    std::vfprintf(stderr, format, args);
    va_end(args);
    std::fputc('\n', stderr);
    std::fflush(stderr);
}

void kvproc_log_debug(const char* format, ...) {
    char line[1024];
    int used = std::snprintf(line, sizeof line, "DEBUG: kvpdfdrv: ");
    va_list args;
    va_start(args, format);
    const int message =
        std::vsnprintf(line + used, sizeof line - static_cast<size_t>(used) - 1, format, args);
    va_end(args);
    if (message < 0) return;
    // A longer message is cut; the line still ends with its newline.
    used += message;
    if (used > static_cast<int>(sizeof line) - 2) used = static_cast<int>(sizeof line) - 2;
    line[used++] = '\n';
    if (write(STDERR_FILENO, line, static_cast<size_t>(used)) < 0) return;
}

const char* kvproc_version() {
    return KV_VERSION;
}
