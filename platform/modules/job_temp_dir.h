// SPDX-License-Identifier: Apache-2.0
// The renderer's private temporary folder: made (mode 0700) in the module's
// TMPDIR for one render and removed with everything in it when the object
// goes, on every way a render ends (done, failed, stopped, renderer killed).
// A renderer killed mid-page cannot remove its own files; here they go too.
#pragma once

#include <optional>
#include <string>

class JobTempDir {
  public:
    /// A new folder, or nothing with the reason in `error`.
    static std::optional<JobTempDir> create(std::string* error);

    JobTempDir(JobTempDir&& other) noexcept : path_(std::move(other.path_)) { other.path_.clear(); }
    JobTempDir& operator=(JobTempDir&&) = delete;
    JobTempDir(const JobTempDir&) = delete;
    ~JobTempDir();

    const std::string& path() const { return path_; }

  private:
    explicit JobTempDir(std::string path) : path_(std::move(path)) {}
    std::string path_;
};
