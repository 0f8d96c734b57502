// SPDX-License-Identifier: Apache-2.0
// A fresh file under /tmp for one test, removed with the object.
//
// Contract: the file exists (empty, or holding the text given) once the
// object is made; path() is empty when it could not be made, and every read
// of such an object gives nothing. The object removes only its own file.
#pragma once

#include <string>
#include <vector>

namespace kvtest {

class TempFile {
  public:
    /// Makes the file, holding `text`.
    explicit TempFile(const std::string& text = "");
    ~TempFile();
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;

    const std::string& path() const { return path_; }
    /// The file's bytes as they are now.
    std::string read() const;
    /// The file's lines, without their line ends.
    std::vector<std::string> lines() const;

  private:
    std::string path_;
};

/// The bytes of the file at `path`; empty when it cannot be read.
std::string read_file(const std::string& path);

/// The lines of `text`, without their line ends.
std::vector<std::string> split_lines(const std::string& text);

}  // namespace kvtest
