// SPDX-License-Identifier: Apache-2.0
// The command line of kvpdfdrv, as CUPS runs every filter: program name, job
// id, user, title, copies, job options and an optional document file.
//
// Contract: parse_filter_args accepts exactly 6 or 7 entries and only points
// into argv (nothing is copied or checked beyond the count); the job id is
// not used. A null options entry means no options.
#pragma once

#include <optional>

struct FilterArgs {
    const char* user = nullptr;
    const char* title = nullptr;
    const char* copies = nullptr;
    const char* options = nullptr;   // CUPS option text, may be null
    const char* document = nullptr;  // null: the document is on standard input
};

/// The arguments of a 6- or 7-entry command line; nothing for any other count.
std::optional<FilterArgs> parse_filter_args(int argc, char* const argv[]);
