// SPDX-License-Identifier: Apache-2.0
// Injected failures of the stand-in libraries. ZU_FAIL holds a comma-separated
// list of function names, each optionally followed by @N: a bare name fails
// every call of that function, name@N only its N-th call, counted from 1.
// Calls are counted per process from the moment ZU_FAIL takes its present
// value; a changed ZU_FAIL starts the counts again. Malformed entries (empty
// name, N not a positive decimal) are ignored.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zu {

struct FailRule {
    std::string function;
    int64_t nth;  // 0: every call
};

/// The rules of a ZU_FAIL text, in order.
std::vector<FailRule> parse_fail_list(std::string_view text);

/// Counts this call of `function` and tells whether it must fail. Reads
/// ZU_FAIL afresh; use it for every call but the per-line colour calls.
bool should_fail(std::string_view function);

/// The same without reading the environment again: for per-line calls, which
/// run after an initialisation call has read it.
bool should_fail_line(std::string_view function);

}  // namespace zu
