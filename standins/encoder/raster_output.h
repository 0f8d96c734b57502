// SPDX-License-Identifier: Apache-2.0
// The process's CUPS raster stream on standard output. libcups hands its
// writer every compressed line on its own, thousands of small writes a page;
// here they gather in a buffer and go out in large writes. Every encoder call
// that writes flushes before it returns, so what a call wrote is out once it
// has returned, as if each line had been written at once: a process that
// ends between calls loses nothing.
#pragma once

#include <cups/raster.h>

namespace zu {

/// The raster writer, opened on first use; null when it cannot be opened.
cups_raster_t* raster_output();

/// Writes out what the writer has gathered; false when writing failed (then
/// or at an earlier write since the last flush). Nothing to do before the
/// stream is opened.
bool flush_raster_output();

}  // namespace zu
