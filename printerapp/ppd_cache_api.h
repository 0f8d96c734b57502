// SPDX-License-Identifier: Apache-2.0
// libcups's PPD cache: the table that maps PPD choices to IPP names and back,
// which cupsMarkOptions uses for "media", "sides", "print-color-mode" and the
// like. libcups exports these functions but installs no header for them; the
// declarations below match CUPS 2.4 (cups/ppd-private.h). The cache is opaque
// here: only pwg_size_t, which pwg.h makes public, is read.
#pragma once

#include <cups/ppd.h>
#include <cups/pwg.h>

extern "C" {
typedef struct _ppd_cache_s _ppd_cache_t;

_ppd_cache_t* _ppdCacheCreateWithPPD(ppd_file_t* ppd);
void _ppdCacheDestroy(_ppd_cache_t* pc);
pwg_size_t* _ppdCacheGetSize(_ppd_cache_t* pc, const char* page_size);
const char* _ppdCacheGetSource(_ppd_cache_t* pc, const char* input_slot);
const char* _ppdCacheGetType(_ppd_cache_t* pc, const char* media_type);
const char* _ppdCacheGetBin(_ppd_cache_t* pc, const char* output_bin);
}
