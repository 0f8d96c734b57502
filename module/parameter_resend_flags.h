// SPDX-License-Identifier: Apache-2.0
// The job-resend flag scan: KV_Filter_JobResendFlag, then _1 to _98, each a
// ","-separated list of key:value tokens. At the first token whose key is in
// the list with that value (case ignored), the model-method bits are edited
// (KVModelMethod2 | 0x80, KVTQD3ModelMethod & 0xFF7FDFFF) and the scan ends.
// The flag values themselves are left whole.
#pragma once

#include <string_view>

#include "parameter_work_list.h"

/// Runs only when `original` (the untouched parameter string) mentions
/// KV_Filter_JobResendFlag and the list is not empty.
void apply_resend_flags(WorkList& list, std::string_view original);
