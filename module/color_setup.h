// SPDX-License-Identifier: Apache-2.0
// What the colour engines are told when they are set up for a page, worked
// out from the job's parameter list alone: the colour-data name (before the
// options-file correction), components, mode flags, the three matching
// records, the page size code and the halftone flags. Pure lookups; nothing
// here calls the colour library.
#pragma once

#include <cstdint>

#include "param_list.h"
#include "zutint.h"

struct ColorSetup {
    char data_name[256];  // KVGenericDatName, else KVPrinterName; at most 255 chars
    uint16_t components;  // 1 mono, 2 colour
    int mode_flags;       // 1 colour, | 0x20 draft
    MatchingRecord records[3];
    int page_size_code;  // 256 when PageSize is absent or unknown
    int halftone_flags;  // halftone code | 0x80 depth | 2 mono
};

/// Monitor profile code for a KVMonitorProfile value (0 when unknown).
int monitor_profile_code(const char* value);
/// Intent codes of the three matching records for a KVMatchingMethod value.
void matching_intents(const char* value, uint8_t intents[3]);
/// Page size code for a PageSize value (256 when absent or unknown).
int page_size_code(const char* value);
/// Halftone code for a KVHalftone / KVColorHalftone value (0 when unknown).
int halftone_code(const char* value);

/// Fills `out` for colour mode `color_mode` (1 mono, else colour). False when
/// the list names no colour data (neither KVGenericDatName nor KVPrinterName).
bool color_setup_from_list(ParamNode* list, int color_mode, ColorSetup* out);
