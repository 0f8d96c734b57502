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

namespace {

constexpr size_t kLineSize = 1024;

// The job's failure reason as its ERROR line, kept for the repeat.
char g_reason[kLineSize];
size_t g_reason_size = 0;

// `prefix` and the formatted message into `line`, cut to fit and ended with
// a newline; the line's length, or 0 when the message cannot be formatted.
size_t format_line(char (&line)[kLineSize], const char* prefix, const char* format, va_list args) {
    int used = std::snprintf(line, sizeof line, "%s", prefix);
    const int message =
        std::vsnprintf(line + used, sizeof line - static_cast<size_t>(used) - 1, format, args);
    if (message < 0) return 0;
    used += message;
    if (used > static_cast<int>(sizeof line) - 2) used = static_cast<int>(sizeof line) - 2;
    line[used++] = '\n';
    return static_cast<size_t>(used);
}

void write_line(const char* line, size_t size) {
    if (size > 0 && write(STDERR_FILENO, line, size) < 0) return;
}

}  // namespace

void kvproc_log_debug(const char* format, ...) {
    char line[kLineSize];
    va_list args;
    va_start(args, format);
    const size_t size = format_line(line, "DEBUG: kvpdfdrv: ", format, args);
    va_end(args);
    write_line(line, size);
}

void kvproc_log_reason(const char* format, ...) {
    va_list args;
    va_start(args, format);
    g_reason_size = format_line(g_reason, "ERROR: kvpdfdrv: ", format, args);
    va_end(args);
    std::fflush(stderr);  // after any ERROR line written through stdio
    write_line(g_reason, g_reason_size);
}

void kvproc_log_repeat_reason() {
    std::fflush(stderr);
    write_line(g_reason, g_reason_size);
    g_reason_size = 0;
}

const char* kvproc_version() {
    return KV_VERSION;
}
