// SPDX-License-Identifier: Apache-2.0
// The job's parameter list: a singly linked list of name/value pairs with
// unique, case-sensitive names, read-only once made. It is released by
// param_list_free and nothing else.
#pragma once

#include "param_node.h"

/// First node whose name equals `name` exactly, or null (also for a null list).
ParamNode* param_find(ParamNode* list, const char* name);
/// Releases every node with its texts; null is accepted.
void param_list_free(ParamNode* list);
