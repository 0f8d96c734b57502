// SPDX-License-Identifier: Apache-2.0
#include "option_rules.h"

#include <strings.h>
#include <cerrno>
#include <cstdlib>

#include "option_rule_tables.h"

namespace {

// The work list names one rule table, and that table's rows then run in order, each tested against
// the list as earlier rows left it. A null key counts as met, so rows with fewer than three
// conditions still fire.
bool condition_holds(const WorkList& list, const char* key, const char* value) {
    if (key == nullptr) return true;
    const WorkParam* p = work_find(list, key);
    return p != nullptr && strcasecmp(p->value.c_str(), value) == 0;
}

// Index of the selected table, or -1: the value's leading decimal number.
int selected_table(const WorkList& list) {
    const WorkParam* p = work_find(list, "KVChangeOptList");
    if (p == nullptr) return -1;
    // strtol sets errno on overflow but does not clear it, so a stale error would reject a good
    // number.
    errno = 0;
    // Text after the digits is ignored, so "2abc" selects table 2; text without a leading number
    // gives 0, which the range check rejects.
    long index = std::strtol(p->value.c_str(), nullptr, 10);
    if (errno != 0 || index < 1 || index >= kOptionRuleTableCount) return -1;
    return static_cast<int>(index);
}

}  // namespace

void apply_option_rules(WorkList& list) {
    int index = selected_table(list);
    if (index < 0) return;
    for (const OptionRule* row = option_rule_tables[index]; row->cond_key1 != nullptr; ++row) {
        if (condition_holds(list, row->cond_key1, row->cond_value1) &&
            condition_holds(list, row->cond_key2, row->cond_value2) &&
            condition_holds(list, row->cond_key3, row->cond_value3)) {
            work_set(list, row->set_key, row->set_value);
        }
    }
}
