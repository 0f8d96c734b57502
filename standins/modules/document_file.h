// SPDX-License-Identifier: Apache-2.0
// The job's document while the stand-in rendering module collects it: a
// temporary file made with mkstemp in TMPDIR (or /tmp when TMPDIR is unset or
// not absolute) and unlinked at once, so no path is left behind on any exit,
// a SIGKILL included. Children reach it through its descriptor.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "owned_fd.h"

class DocumentFile {
  public:
    /// A new empty document, or nothing with the reason in `error`.
    static std::optional<DocumentFile> create(std::string* error);

    DocumentFile(DocumentFile&& other) noexcept = default;
    DocumentFile& operator=(DocumentFile&& other) noexcept = default;

    /// Appends all bytes; false when they cannot all be written.
    bool append(const void* bytes, size_t count);
    /// Up to `count` bytes from the start of the document.
    std::vector<unsigned char> head(size_t count) const;
    /// The descriptor (close-on-exec; a child must clear the flag on its copy).
    int fd() const { return fd_.get(); }
    uint64_t size() const { return size_; }

  private:
    explicit DocumentFile(int fd) : fd_(fd) {}
    Fd fd_;
    uint64_t size_ = 0;
};

/// The directory temporary documents go to.
std::string document_directory();
