// SPDX-License-Identifier: Apache-2.0
// Entry of a job start: parses the job's option text, opens and marks the PPD
// named by the PPD environment variable, builds the module parameter string
// and makes the parameter list from it.
#pragma once

#include "param_list.h"

/// A new list owned by the caller (release with param_list_free), or null
/// when a text is missing, the options text holds no option, PPD is unset or
/// unreadable, the PPD holds none of the module's keywords, or memory runs out.
ParamNode* build_parameter_list(const char* options, const char* user, const char* title,
                                int copies);
