// SPDX-License-Identifier: Apache-2.0
// Applies the option rule table that KVChangeOptList selects (1 to 4; any
// other value, or no such pair, selects none). Rows apply in table order; a
// row fires when each of its condition keys is in the list with a value equal
// to the condition value without regard to case.
#pragma once

#include "parameter_work_list.h"

void apply_option_rules(WorkList& list);
