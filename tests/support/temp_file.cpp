// SPDX-License-Identifier: Apache-2.0
#include "temp_file.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace kvtest {

// Creates a uniquely named file with its first content, reads it back whole or as lines, and
// unlinks it on destruction; the two free functions do the reading and splitting.
TempFile::TempFile(const std::string& text) {
    char name[] = "/tmp/kvtest_file_XXXXXX";
    const int fd = mkstemp(name);
    if (fd < 0) return;
    path_ = name;
    // A short write counts as a failure too, and the cleared path keeps the destructor from
    // unlinking again.
    if (write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size())) {
        unlink(name);
        path_.clear();
    }
    close(fd);
}

TempFile::~TempFile() {
    if (!path_.empty()) unlink(path_.c_str());
}

std::string TempFile::read() const {
    return read_file(path_);
}

std::vector<std::string> TempFile::lines() const {
    return split_lines(read());
}

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

std::vector<std::string> split_lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    // "a\n\nb\n" gives "a", "" and "b": the final line end adds no empty line.
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

}  // namespace kvtest
