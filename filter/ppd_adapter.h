// SPDX-License-Identifier: Apache-2.0
// The filter's only door to the libcups PPD functions, which libcups marks
// deprecated; everything else in the filter stays free of them.
//
// Contract: open_marked_ppd hands out a PPD whose defaults and then the job's
// options are marked; the handle closes the PPD when it goes out of scope.
// marked_choice reads the marked choice without changing the marks.
#pragma once

#include <cups/cups.h>
#include <cups/ppd.h>

#include <memory>

/// Closes a PPD handle with ppdClose.
struct PpdCloser {
    void operator()(ppd_file_t* ppd) const;
};
using PpdHandle = std::unique_ptr<ppd_file_t, PpdCloser>;

/// Opens the PPD at `path`, marks its defaults, then the job's options.
/// Null when libcups cannot open the file.
PpdHandle open_marked_ppd(const char* path, cups_option_t* options, int num_options);

/// The choice keyword marked for the option `keyword` (not its translation),
/// or null when the PPD has no such option or nothing is marked.
const char* marked_choice(ppd_file_t* ppd, const char* keyword);
