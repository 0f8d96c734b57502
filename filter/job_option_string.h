// SPDX-License-Identifier: Apache-2.0
// The job option string that kvpdfdrv hands to the module client: the driver
// keywords of the PPD named by $PPD, the choices the job marks (defaults
// included), selected job options and the command-line user, title and copies,
// as one text of "name=value;" pairs (see job_option_compose.h for the order).
//
// Contract: returns the text, or nothing when $PPD is unset, the PPD cannot be
// read as text or by libcups, it carries none of the driver keywords, or the
// text cannot be allocated. Values of the decimal-number options in `options`
// are rewritten in place to the local decimal separator, and only once the
// text has been allocated. Option values and copies are cut at their first
// ';'; user and title are kept whole with each ';' written as ','.
#pragma once

#include <cups/cups.h>

#include <optional>
#include <string>

/// Longest job option string built; beyond it the job fails as if memory ran
/// out. Command-line arguments cannot come near it.
inline constexpr std::size_t kMaxJobOptionLength = std::size_t{16} << 20;

/// Builds the job option string; null user, title or copies are left out.
std::optional<std::string> build_job_option_string(cups_option_t* options, int num_options,
                                                   const char* user, const char* title,
                                                   const char* copies);
