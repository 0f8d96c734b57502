// SPDX-License-Identifier: Apache-2.0
// Copy of the parameter list kept by the encoder.
#include "job_params.h"

namespace zu {

std::optional<JobParams> copy_params(const ParamNode* list) {
    JobParams params;
    for (const ParamNode* node = list; node; node = node->next) {
        if (params.size() == kMaxParamNodes) return std::nullopt;
        params.emplace_back(node->name ? node->name : "", node->value ? node->value : "");
    }
    return params;
}

const std::string* find_param(const JobParams& params, std::string_view name) {
    for (const auto& [key, value] : params)
        if (key == name) return &value;
    return nullptr;
}

}  // namespace zu
