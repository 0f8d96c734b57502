// SPDX-License-Identifier: Apache-2.0
#include "param_list.h"

#include <gtest/gtest.h>

#include "parameter_list_maker.h"

namespace {

// "PageSiz" and "PageSizeX" catch a comparison by prefix in either direction, and "pagesize" one
// that ignores case. The empty name must not match the first node by accident.
TEST(ParamList, FindIsExactAndCaseSensitive) {
    ParamNode* list = make_parameter_list("ps:PageSize=A4;Resolution=600;");
    ASSERT_NE(list, nullptr);
    struct Row {
        const char* name;
        const char* value;  // null: not found
    } rows[] = {{"PageSize", "A4"},   {"Resolution", "600"},  {"pagesize", nullptr},
                {"PageSiz", nullptr}, {"PageSizeX", nullptr}, {"", nullptr}};
    for (const Row& row : rows) {
        ParamNode* node = param_find(list, row.name);
        if (row.value == nullptr) {
            EXPECT_EQ(node, nullptr) << row.name;
        } else {
            ASSERT_NE(node, nullptr) << row.name;
            EXPECT_STREQ(node->value, row.value);
        }
    }
    // A null name is a plain miss, not an error.
    EXPECT_EQ(param_find(list, nullptr), nullptr);
    param_list_free(list);
}

// make_parameter_list returns null when it finds no pair, so both functions have to accept that as
// an empty list.
TEST(ParamList, NullListIsAccepted) {
    EXPECT_EQ(param_find(nullptr, "PageSize"), nullptr);
    param_list_free(nullptr);
}

}  // namespace
