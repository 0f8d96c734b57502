// SPDX-License-Identifier: Apache-2.0
// Parser of the module parameter string: an optional "ps:" prefix, then
// key=value; pairs. A value normally ends at its first ';'. The user and title
// pairs may carry ';' inside: the builder then writes a length pair
// (KVUsrNameLen, KVDocNameLen, KVJobUserLen) immediately before the value it
// measures, and only that adjacent pair gives the value's length, so no text
// inside another value can stretch or cut a value. Pure function.
#pragma once

#include <string_view>

#include "parameter_work_list.h"

/// The pairs of `text` in working-list order (last set first); a key that
/// occurs several times keeps its last value. Empty when there is no pair.
WorkList parse_parameter_string(std::string_view text);

/// Name of the length pair that measures `key` ("KVUsrName" -> "KVUsrNameLen"),
/// or empty when `key` carries no length. Shared with the string builder.
std::string_view length_pair_name(std::string_view key);
