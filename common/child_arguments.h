// SPDX-License-Identifier: Apache-2.0
// The argument or environment array of a ChildRequest (child_start.h) over
// texts the caller keeps: a pointer to each text, then a null. The texts
// must outlive the array and stay unchanged; exec never writes through it.
#pragma once

#include <string>
#include <vector>

inline std::vector<char*> child_arguments(const std::vector<std::string>& texts) {
    std::vector<char*> out;
    out.reserve(texts.size() + 1);
    for (const std::string& text : texts) out.push_back(const_cast<char*>(text.c_str()));
    out.push_back(nullptr);
    return out;
}
