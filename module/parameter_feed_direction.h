// SPDX-License-Identifier: Apache-2.0
// The feed-direction values of a PPD: every line that begins with
// "*KVFeedDirection" gives the value after those 16 characters; the values
// are joined in file order with ",". Lines are cut at 1023 characters.
#pragma once

#include <optional>
#include <string>

/// The joined values, or nothing when the file has no such line or cannot
/// be opened.
std::optional<std::string> read_feed_directions(const char* ppd_path);
