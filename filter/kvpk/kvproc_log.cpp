// SPDX-License-Identifier: Apache-2.0
#include "kvproc_log.h"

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
