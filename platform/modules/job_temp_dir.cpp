// SPDX-License-Identifier: Apache-2.0
#include "job_temp_dir.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include "document_file.h"

std::optional<JobTempDir> JobTempDir::create(std::string* error) {
    const std::string pattern = document_directory() + "/zqrender-job-XXXXXX";
    // mkdtemp writes the final name over the X characters, so it needs a writable, NUL-terminated
    // copy.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (mkdtemp(name.data()) == nullptr) {
        *error = "cannot make a temporary folder in " + document_directory() + ": " +
                 std::strerror(errno);
        return std::nullopt;
    }
    return JobTempDir(std::string(name.data()));
}

JobTempDir::~JobTempDir() {
    // A moved-from object has an empty path, which leaves the removal to the new owner alone.
    if (path_.empty()) return;
    std::error_code ignored;
    // The error_code overload reports file system errors without throwing, which a destructor must
    // not do.
    std::filesystem::remove_all(path_, ignored);
}
