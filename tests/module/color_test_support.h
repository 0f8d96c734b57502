// A parameter list made from name/value pairs for the colour and page encoding
// tests, released with param_list_free when it goes out of scope. A pair with
// a null value is left out, so a table row can say "absent".
#pragma once

#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <utility>

#include "param_list.h"

class TestList {
  public:
    TestList(std::initializer_list<std::pair<const char*, const char*>> pairs) {
        ParamNode** tail = &head_;
        for (const auto& [name, value] : pairs) {
            if (value == nullptr) continue;
            // param_list_free releases nodes and texts with free().
            auto* node = static_cast<ParamNode*>(std::calloc(1, sizeof(ParamNode)));
            node->name = strdup(name);
            node->value = strdup(value);
            *tail = node;
            tail = &(*tail)->next;
        }
    }
    ~TestList() { param_list_free(head_); }
    TestList(const TestList&) = delete;
    TestList& operator=(const TestList&) = delete;
    ParamNode* get() const { return head_; }

  private:
    ParamNode* head_ = nullptr;
};
