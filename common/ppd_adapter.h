// SPDX-License-Identifier: Apache-2.0
// The one door to the libcups PPD functions, which libcups marks deprecated:
// every deprecated PPD call of kvpdfdrv, kvrasterpdl and kvprinterapp lives in
// ppd_adapter.cpp, so the warning is silenced for that file alone. Each
// program keeps what is its own (which choices it reports, how it reads a
// model) on top of these calls.
//
// Contract: CupsOptions owns the array cupsParseOptions made and frees it with
// cupsFreeOptions. PpdFile owns an open PPD and closes it with ppdClose when
// it goes out of scope. The queries read the PPD and never change its marks;
// ppd_mark_defaults and ppd_mark_options are the only calls that do. Null
// arguments give null (or nothing) back, never a crash.
#pragma once

#include <cups/cups.h>
#include <cups/ppd.h>

#include <memory>
#include <optional>
#include <string>

/// Parsed CUPS options, released with cupsFreeOptions.
class CupsOptions {
  public:
    /// Parses `text` ("name=value name2=value2"); null parses as no options.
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

/// Closes a PPD handle with ppdClose.
struct PpdCloser {
    void operator()(ppd_file_t* ppd) const;
};
using PpdFile = std::unique_ptr<ppd_file_t, PpdCloser>;

/// Opens the PPD at `path` without marking anything; null when libcups
/// cannot read it, with libcups's reason and line in `error` (when given).
PpdFile ppd_open(const char* path, std::string* error = nullptr);

/// Opens the PPD at `path` and marks its defaults, then the `num_options`
/// options of `options`; null when libcups cannot read it.
PpdFile ppd_open_marked(const char* path, cups_option_t* options, int num_options);

/// Marks the PPD's default choices.
void ppd_mark_defaults(ppd_file_t* ppd);

/// Marks the choices `options` select (PPD keywords and the IPP names libcups
/// maps, such as media or sides).
void ppd_mark_options(ppd_file_t* ppd, cups_option_t* options, int num_options);

/// Name of the marked choice of `keyword` (not its translation), or null when
/// the PPD has no such option or nothing is marked.
const char* ppd_marked_choice_name(ppd_file_t* ppd, const char* keyword);

/// The option `keyword`, or null when the PPD has none.
const ppd_option_t* ppd_find_option_named(ppd_file_t* ppd, const char* keyword);

/// The value of the first attribute `name`, or null when the PPD has none.
const char* ppd_attribute_value(ppd_file_t* ppd, const char* name);

/// Page size record fields, in points.
struct PpdPageSize {
    float width, length, left, bottom, right, top;
};
/// The size record named `name`, if the PPD has one.
std::optional<PpdPageSize> ppd_find_page_size(ppd_file_t* ppd, const char* name);
