// SPDX-License-Identifier: Apache-2.0
// Turns a finished module parameter string into the job's parameter list:
// parse, option rules, resend flags, output-adjustment clean-up, then the
// node form that the output encoder library reads. Never changes the string.
#pragma once

#include "param_list.h"

/// A new list owned by the caller (release with param_list_free), or null
/// when the string holds no pair or memory runs out.
ParamNode* make_parameter_list(const char* text);
