// SPDX-License-Identifier: Apache-2.0
// The encoder's own copy of the job's parameter list, taken at zuoefStartJob
// (the list stays the caller's), and exact-name lookup in it.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "param_node.h"

namespace zu {

using JobParams = std::vector<std::pair<std::string, std::string>>;

/// Most nodes copied from one list; a longer (or looping) list is refused.
inline constexpr size_t kMaxParamNodes = 65536;

/// Copies the list in order; nullopt when it has more than kMaxParamNodes
/// nodes. A null name or value is copied as empty text.
std::optional<JobParams> copy_params(const ParamNode* list);

/// The value of the first pair named exactly `name`, or null.
const std::string* find_param(const JobParams& params, std::string_view name);

}  // namespace zu
