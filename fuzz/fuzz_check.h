// SPDX-License-Identifier: Apache-2.0
// What the fuzz targets share: a check that stops the run where a result
// breaks a promise of the code under test (a crash that libFuzzer and the
// replay runner both report), and memory descriptors filled with an input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

/// Aborts with the broken promise when `ok` is false.
#define FUZZ_CHECK(ok)                                                                    \
    do {                                                                                  \
        if (!(ok)) {                                                                      \
            std::fprintf(stderr, "%s:%d: promise broken: %s\n", __FILE__, __LINE__, #ok); \
            std::abort();                                                                 \
        }                                                                                 \
    } while (0)

/// A readable descriptor holding exactly `bytes` (then end of file), or -1.
/// Reads never block and select always reports it readable.
int fuzz_memory_fd(const void* bytes, size_t size);

/// Points standard output at /dev/null (the stand-in encoder prints pages).
void fuzz_silence_stdout();
