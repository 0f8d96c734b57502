// SPDX-License-Identifier: Apache-2.0
// Memory for whole pages. A page buffer is large (about 100 MB for A4 at
// 600 dpi) and a fresh one costs far more in first-touch page faults than
// filling it, so the buffer of the last page is kept and lent again to the next
// page that fits. Lent memory holds whatever the previous page left: callers
// clear what they need cleared.
#pragma once

#include <cstdint>

/// A buffer of at least `bytes` bytes with unspecified contents, or null when
/// it cannot be had. Give it back with page_memory_release.
unsigned char* page_memory_acquire(uint64_t bytes);
/// Takes back a buffer from page_memory_acquire; null is ignored.
void page_memory_release(unsigned char* memory);
/// Frees the kept buffer if it is not lent out (the process may simply exit).
void page_memory_trim();
