// SPDX-License-Identifier: Apache-2.0
// Page information of a job: parsed from the rendering module's answer to
// command 17, or derived from the direct-mode attribute list.
//
// Contract: every field holds at most 63 characters and a NUL; longer values
// are cut. Parsing never reads past the given text.
#pragma once

#include <string_view>

#include "kvpk_attr.h"

struct kvpkPageInfo {
    char page_name[64];
    char page_orient[64];
    char resolution[64];
    char color_mode[64];
    char media_type[64];
    char toner_save[64];
    char bind_edge[64];
    char bind_edge_shift[64];
    char duplex[64];
};

/// Copies the values of the nine known keys of `text` into their fields;
/// fields whose keys are missing keep their content, other keys are ignored.
void kvpk_parse_page_info(std::string_view text, kvpkPageInfo& info);

/// Clears `info` and fills it from the attribute list with the defaults of
/// direct mode.
void kvpk_derive_page_info(const kvpkAttr* attrs, kvpkPageInfo& info);
