// SPDX-License-Identifier: Apache-2.0
// The PPDs that the build generated from ppd/kvdriver.drv (every file in
// KV_PPD_BUILD_DIR, so a new model is tested as soon as it is in the drv) and
// their driver-keyword lines, read as plain text the way the programs'
// scanners see them: `*KV<name>: "<value>"`.
#pragma once

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace ppdtest {

/// Paths of the generated PPDs, sorted.
inline std::vector<std::string> generated_ppds() {
    std::vector<std::string> paths;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(KV_PPD_BUILD_DIR, ec))
        if (e.path().extension() == ".ppd") paths.push_back(e.path().string());
    std::sort(paths.begin(), paths.end());
    return paths;
}

inline std::string read_text(const std::string& path) {
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

struct DriverLine {
    std::string keyword;  // without the '*'
    std::string value;    // between the quotes
};

/// Every `*KV...: "value"` main-keyword line, in file order.
inline std::vector<DriverLine> driver_lines(const std::string& path) {
    std::vector<DriverLine> lines;
    std::istringstream in(read_text(path));
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("*KV", 0) != 0) continue;
        const size_t colon = line.find(": \"");
        const size_t close = line.rfind('"');
        if (colon == std::string::npos || close <= colon + 2) continue;
        std::string keyword = line.substr(1, colon - 1);
        if (keyword.find(' ') != std::string::npos) continue;  // a choice of a KV option
        lines.push_back({std::move(keyword), line.substr(colon + 3, close - colon - 3)});
    }
    return lines;
}

}  // namespace ppdtest
