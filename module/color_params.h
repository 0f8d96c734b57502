// SPDX-License-Identifier: Apache-2.0
// Reading the job's parameter list the way the colour pipeline and the page
// encoder need it: a value or nothing, a base-10 number with a fallback, and
// case-insensitive prefix and equality tests. All are pure lookups.
#pragma once

#include "param_list.h"

/// The value of the first node named `name`, or null (also for a null value).
const char* param_value(ParamNode* list, const char* name);

/// Base-10 value of `text` as strtol reads it (no digits give 0), clamped to
/// the range of int.
int base10_int(const char* text);

/// Base-10 value of parameter `name`, or `absent` when the list lacks it.
int param_int(ParamNode* list, const char* name, int absent);

/// True when `text` starts with `prefix`, ignoring ASCII case; false for null.
bool starts_with_nocase(const char* text, const char* prefix);

/// True when `text` equals `other`, ignoring ASCII case; false for null.
bool equals_nocase(const char* text, const char* other);
