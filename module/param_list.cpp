// SPDX-License-Identifier: Apache-2.0
#include "param_list.h"

#include <cstdlib>
#include <cstring>

// Walks the list once; names are compared byte for byte, case included.
ParamNode* param_find(ParamNode* list, const char* name) {
    if (name == nullptr) return nullptr;
    for (ParamNode* node = list; node != nullptr; node = node->next) {
        if (node->name != nullptr && std::strcmp(node->name, name) == 0) return node;
    }
    return nullptr;
}

// Nodes and their texts come from malloc: the list crosses the C boundary.
void param_list_free(ParamNode* list) {
    while (list != nullptr) {
        ParamNode* next = list->next;
        std::free(list->name);
        std::free(list->value);
        std::free(list);
        list = next;
    }
}
