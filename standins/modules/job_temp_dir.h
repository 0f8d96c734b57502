// SPDX-License-Identifier: Apache-2.0
// The renderer's private temporary folder: made (mode 0700) in the module's
// TMPDIR for one render and removed with everything in it when the object
// goes, on every way a render ends (done, failed, stopped, renderer killed).
// A renderer killed mid-page cannot remove its own files; here they go too.
//
// A module killed itself (SIGKILL) cannot remove its folder, so every folder
// is named "zqrender-job-<pid of the module>-XXXXXX", and making one first
// sweeps the stale folders of this name: those of the same user whose module
// process is gone. Removal never follows a link: it works below descriptors
// opened with O_NOFOLLOW, so a link planted in a folder (or in place of one)
// is removed as a link and what it points to stays.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>

class JobTempDir {
  public:
    /// A new folder, or nothing with the reason in `error`. Sweeps the stale
    /// folders of earlier modules first.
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

/// The module process id in a folder name "zqrender-job-<pid>-XXXXXX", or -1
/// for any other name.
pid_t job_temp_dir_owner(std::string_view name);

/// Removes, in folder `dir`, every folder named as above that belongs to
/// this user (effective uid) and whose process has gone, with everything in
/// it; the number removed.
int sweep_stale_job_temp_dirs(const std::string& dir);
