// SPDX-License-Identifier: Apache-2.0
// Leaves the allocations made during one library call out of LeakSanitizer's
// report, in sanitizer builds; nothing otherwise.
//
// Why: libcups 2.4 builds an IPP mapping cache inside cupsMarkOptions when a
// job names media, sides, print-color-mode, print-quality or output-bin, and
// ppdClose frees it only in part (the Duplex choice names and the presets
// stay), a few hundred bytes per PPD that are not ours to free. Without the
// pause every sanitizer build of kvpdfdrv and kvrasterpdl would end a job
// with such options in a leak report. Allocations outside the paused call
// stay checked.
#pragma once

#ifdef KV_SANITIZED
#include <sanitizer/lsan_interface.h>
#endif

class LeakCheckPause {
  public:
    LeakCheckPause() { pause(true); }
    ~LeakCheckPause() { pause(false); }
    LeakCheckPause(const LeakCheckPause&) = delete;
    LeakCheckPause& operator=(const LeakCheckPause&) = delete;

  private:
    static void pause(bool on) {
#ifdef KV_SANITIZED
        if (on) {
            __lsan_disable();
        } else {
            __lsan_enable();
        }
#else
        (void)on;
#endif
    }
};
