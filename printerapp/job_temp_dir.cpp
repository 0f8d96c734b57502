// SPDX-License-Identifier: Apache-2.0
#include "job_temp_dir.h"

#include <cstdlib>
#include <filesystem>
#include <vector>

JobTempDir::JobTempDir() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base != nullptr && *base == '/' ? base : "/tmp") +
                          "/kvprinterapp-job-XXXXXX";
    // mkdtemp rewrites the trailing X's in place, so it needs a writable, NUL-terminated copy.
    // path_ is set only on success, which is how the destructor knows there is something to
    // remove.
    std::vector<char> text(pattern.begin(), pattern.end());
    text.push_back('\0');
    if (mkdtemp(text.data()) != nullptr) path_ = text.data();
}

JobTempDir::~JobTempDir() {
    if (path_.empty()) return;
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}
