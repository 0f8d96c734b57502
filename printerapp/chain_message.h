// SPDX-License-Identifier: Apache-2.0
// The lines a CUPS filter writes to standard error ("ERROR: ...",
// "PAGE: 3 1", ...), as the server reads them back from the chain.
#pragma once

#include <string_view>

struct ChainMessage {
    enum class Kind { kError, kWarning, kInfo, kDebug, kPage, kOther };
    Kind kind = Kind::kOther;
    std::string_view text;  // after the prefix and its blanks
    int copies = 0;         // kPage: the copies of the page (1 when not given)
};

/// The message of one line (without its newline).
ChainMessage parse_chain_message(std::string_view line);
