// SPDX-License-Identifier: Apache-2.0
#include "parameter_work_list.h"

#include <algorithm>

// Searches a vector linearly by exact name, fine for short lists; setting erases the old pair
// before inserting at the front, so a name put in this way occurs once.
const WorkParam* work_find(const WorkList& list, std::string_view name) {
    auto it = std::find_if(list.begin(), list.end(),
                           [name](const WorkParam& p) { return p.name == name; });
    return it == list.end() ? nullptr : &*it;
}

void work_remove(WorkList& list, std::string_view name) {
    auto it = std::find_if(list.begin(), list.end(),
                           [name](const WorkParam& p) { return p.name == name; });
    if (it != list.end()) list.erase(it);
}

void work_set(WorkList& list, std::string_view name, std::string_view value) {
    work_remove(list, name);
    // Both steps move elements, so pointers from work_find or front() do not survive a set.
    list.insert(list.begin(), WorkParam{std::string(name), std::string(value)});
}
