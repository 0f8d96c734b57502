// SPDX-License-Identifier: Apache-2.0
// Hand-made packets for tests: hex text such as "01 00 01 00 32" to bytes.
#pragma once

#include <optional>
#include <string>

/// The bytes of `hex` (pairs of hex digits; blanks, commas and newlines
/// between them ignored), or nothing for any other character or an odd digit.
std::optional<std::string> parse_hex_bytes(const std::string& hex);
