// SPDX-License-Identifier: Apache-2.0
// A fresh folder under /tmp for one test, removed with everything in it when
// the object goes.
//
// Contract: the folder has mode 0755, so that programs a test runs as another
// user (a private cupsd's filters) can read what the test puts there; path()
// is empty when it could not be made. file() only names a path below it.
#pragma once

#include <string>

namespace kvtest {

class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return path_; }
    /// The path of `name` below the folder.
    std::string file(const std::string& name) const { return path_ + "/" + name; }
    /// Writes `bytes` to the file `name` below the folder; its path.
    std::string write(const std::string& name, const std::string& bytes) const;
    /// The bytes of the file `name` below the folder; empty when it cannot be read.
    std::string read(const std::string& name) const;
    /// Whether `name` exists below the folder.
    bool exists(const std::string& name) const;

  private:
    std::string path_;
};

}  // namespace kvtest
