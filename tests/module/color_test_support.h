// SPDX-License-Identifier: Apache-2.0
// Helpers of the colour pipeline and page encoding tests: a parameter list
// made from name/value pairs and the ZU_TRACE file of the stand-in libraries
// read back as fields.
#pragma once

#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "param_list.h"
#include "scoped_env.h"
#include "temp_file.h"

/// A parameter list released with param_list_free when it goes out of scope.
/// A pair with a null value is left out, so a table row can say "absent".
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

/// Records the stand-in libraries' calls while it lives (ZU_TRACE).
class Trace {
  public:
    Trace() : env_("ZU_TRACE", file_.path()) {}
    /// Every trace line so far, its fields joined by single spaces.
    std::vector<std::string> lines() const {
        std::vector<std::string> out;
        std::istringstream in(file_.read());
        for (std::string line; std::getline(in, line);) {
            for (char& c : line)
                if (c == '\t') c = ' ';
            out.push_back(line);
        }
        return out;
    }
    /// The lines whose function name is one of `names`.
    std::vector<std::string> calls(std::initializer_list<const char*> names) const {
        std::vector<std::string> out;
        for (const std::string& line : lines()) {
            const std::string fn = line.substr(0, line.find(' '));
            for (const char* name : names)
                if (fn == name) out.push_back(line);
        }
        return out;
    }

  private:
    kvtest::TempFile file_;
    kvtest::ScopedEnv env_;
};
