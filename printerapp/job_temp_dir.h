// SPDX-License-Identifier: Apache-2.0
// The temporary folder of one job's chain: the programs of the chain get it
// as their TMPDIR, so whatever they leave there (a copy of the document that
// pdftopdf or gstopdf makes, an image's tiles) goes with the job however it
// ends, cancelled or killed at its limits included.
//
// Contract: the folder is made below the server's own TMPDIR (/tmp without
// one), mode 0700; the destructor removes it and everything in it, without
// following links. path() is "" when it could not be made (errno set).
#pragma once

#include <string>

class JobTempDir {
  public:
    JobTempDir();
    ~JobTempDir();
    JobTempDir(const JobTempDir&) = delete;
    JobTempDir& operator=(const JobTempDir&) = delete;

    const std::string& path() const { return path_; }

  private:
    std::string path_;
};
