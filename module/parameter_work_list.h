// SPDX-License-Identifier: Apache-2.0
// The working list used while a parameter list is made: name/value pairs with
// unique names, most recently set first. work_set replaces an older pair of
// the same name by a new pair at the head; names compare exactly.
#pragma once

#include <string>
#include <string_view>
#include <vector>

struct WorkParam {
    std::string name;
    std::string value;
};

/// Head first: front() is the most recently set pair.
using WorkList = std::vector<WorkParam>;

/// First pair with exactly this name, or null.
const WorkParam* work_find(const WorkList& list, std::string_view name);
/// Removes the pair with exactly this name, if any.
void work_remove(WorkList& list, std::string_view name);
/// Removes an older pair of this name, then puts the new pair at the head.
void work_set(WorkList& list, std::string_view name, std::string_view value);
