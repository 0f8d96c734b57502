// SPDX-License-Identifier: Apache-2.0
#include "temp_dir.h"

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "temp_file.h"

namespace kvtest {

// Makes a uniquely named folder, reads and writes files below it by name, and deletes the tree on
// destruction.
TempDir::TempDir() {
    char name[] = "/tmp/kvtest_dir_XXXXXX";
    if (mkdtemp(name) == nullptr) return;
    path_ = name;
    chmod(name, 0755);
}

TempDir::~TempDir() {
    std::error_code ignored;
    // An empty path means the folder was never made; the error code form reports a failed removal
    // without throwing from the destructor.
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
}

std::string TempDir::write(const std::string& name, const std::string& bytes) const {
    std::ofstream(file(name), std::ios::binary) << bytes;
    return file(name);
}

std::string TempDir::read(const std::string& name) const {
    return read_file(file(name));
}

bool TempDir::exists(const std::string& name) const {
    std::error_code ignored;
    return std::filesystem::exists(file(name), ignored);
}

}  // namespace kvtest
