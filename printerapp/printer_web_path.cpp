// SPDX-License-Identifier: Apache-2.0
#include "printer_web_path.h"

#include <cstring>

// Maps the name byte by byte: UTF-8 passes unchanged, and "A/B" gives "/A_B".
std::string printer_web_path(std::string_view name) {
    std::string path = "/";
    for (char c : name) {
        const auto u = static_cast<unsigned char>(c);
        path.push_back(u < ' ' || std::strchr("\177/\\'\"?#", c) != nullptr ? '_' : c);
    }
    return path;
}
