// SPDX-License-Identifier: Apache-2.0
// The module's libcups boundary: owners for the parsed option array and the
// PPD handle, and the few PPD queries the parameter string needs. Every
// deprecated libcups PPD call lives in ppd_adapter.cpp and nowhere else.
#pragma once

#include <cups/cups.h>
#include <cups/ppd.h>

#include <memory>
#include <optional>

/// Parsed CUPS options, released with cupsFreeOptions.
class CupsOptions {
  public:
    explicit CupsOptions(const char* text);
    ~CupsOptions();
    CupsOptions(const CupsOptions&) = delete;
    CupsOptions& operator=(const CupsOptions&) = delete;

    int count() const { return count_; }
    cups_option_t* data() const { return options_; }

  private:
    int count_ = 0;
    cups_option_t* options_ = nullptr;
};

struct PpdCloser {
    void operator()(ppd_file_t* ppd) const;
};
using PpdFile = std::unique_ptr<ppd_file_t, PpdCloser>;

/// Opens the PPD at `path` and marks its defaults, then the job's options;
/// null when libcups cannot read it.
PpdFile ppd_open_marked(const char* path, const CupsOptions& options);

/// Name of the marked choice of `keyword`, or null when none is marked.
const char* ppd_marked_choice_name(ppd_file_t* ppd, const char* keyword);

/// Page size record fields, in points.
struct PpdPageSize {
    float width, length, left, bottom, right, top;
};
/// The size record named `name`, if the PPD has one.
std::optional<PpdPageSize> ppd_find_page_size(ppd_file_t* ppd, const char* name);
