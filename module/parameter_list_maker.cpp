// SPDX-License-Identifier: Apache-2.0
#include "parameter_list_maker.h"

#include <strings.h>
#include <cstdlib>
#include <cstring>
#include <new>

#include "option_rules.h"
#include "parameter_resend_flags.h"
#include "parameter_string_parser.h"

namespace {

// Output that is not adjusted carries no output depth.
void apply_output_adjustment(WorkList& list) {
    const WorkParam* p = work_find(list, "KVOutputAdjustment");
    // Letter case is ignored, so "FALSE" counts too; without the key the depth stays.
    if (p != nullptr && strcasecmp(p->value.c_str(), "False") == 0) {
        work_remove(list, "KVOutputDepth");
    }
}

// Uses malloc because param_list_free releases the texts with free.
char* copy_text(const std::string& text) {
    char* out = static_cast<char*>(std::malloc(text.size() + 1));
    if (out != nullptr) std::memcpy(out, text.c_str(), text.size() + 1);
    return out;
}

// The C form of the list, in working-list order; null when memory runs out.
ParamNode* to_parameter_list(const WorkList& list) {
    ParamNode* head = nullptr;
    ParamNode** tail = &head;
    for (const WorkParam& p : list) {
        // calloc leaves next, name and value null, so a half-filled node already ends the list and
        // can be freed.
        auto* node = static_cast<ParamNode*>(std::calloc(1, sizeof(ParamNode)));
        if (node == nullptr) break;
        *tail = node;
        tail = &node->next;
        node->name = copy_text(p.name);
        node->value = copy_text(p.value);
        if (node->name == nullptr || node->value == nullptr) break;
        // Success leaves only here, after the last pair is complete; falling out of the loop means
        // a failed allocation, and the partial list is freed.
        if (&p == &list.back()) return head;
    }
    param_list_free(head);
    return nullptr;
}

}  // namespace

ParamNode* make_parameter_list(const char* text) {
    if (text == nullptr) return nullptr;
    try {
        WorkList list = parse_parameter_string(text);
        if (list.empty()) return nullptr;
        apply_option_rules(list);
        // Tokens are compared with the values the option rules left, while the untouched text only
        // tells whether the flag key occurs at all.
        apply_resend_flags(list, text);
        apply_output_adjustment(list);
        return to_parameter_list(list);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
