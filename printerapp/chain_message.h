// SPDX-License-Identifier: Apache-2.0
// The lines a CUPS filter writes to standard error ("ERROR: ...",
// "PAGE: 3 1", ...), as the server reads them back from the chain.
#pragma once

#include <span>
#include <string>
#include <string_view>

struct ChainMessage {
    enum class Kind { kError, kWarning, kInfo, kDebug, kPage, kOther };
    Kind kind = Kind::kOther;
    std::string_view text;  // after the prefix and its blanks
    int copies = 0;         // kPage: the copies of the page (1 when not given)
};

/// The message of one line (without its newline).
ChainMessage parse_chain_message(std::string_view line);

/// Longest text a chain's line may put in a job's message or the log.
inline constexpr size_t kMaxMessageBytes = 240;

/// `text` fit for the job's message and the server's log whoever wrote it:
/// each of `hidden` (the job's title, user name, option values, file names:
/// values of 3 bytes or more) that occurs in it becomes "...", control bytes
/// become blanks, and it ends at kMaxMessageBytes (on a character boundary
/// of UTF-8, with "..." when cut).
std::string public_message(std::string_view text, std::span<const std::string> hidden);
