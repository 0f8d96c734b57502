// SPDX-License-Identifier: Apache-2.0
/* One entry of the job's parameter list as the output encoder library reads
 * it. The module hands the list whole to zuoefStartJob, so the field order and
 * the pointer fields are binding. */
#ifndef KV_PARAM_NODE_H
#define KV_PARAM_NODE_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct ParamNode {
    char* name;              /* owned by the node */
    char* value;             /* owned by the node; never null in a finished list */
    struct ParamNode* next;  /* null at the end */
} ParamNode;

#ifdef __cplusplus
}
static_assert(offsetof(ParamNode, name) == 0);
static_assert(offsetof(ParamNode, value) == sizeof(char*));
static_assert(offsetof(ParamNode, next) == 2 * sizeof(char*));
static_assert(sizeof(ParamNode) == 3 * sizeof(void*));
#endif

#endif
