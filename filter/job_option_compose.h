// SPDX-License-Identifier: Apache-2.0
// Measuring and composing the job option string from parts already gathered:
// the driver pairs scanned from the PPD, the marked choices, the job's option
// array and the command-line user, title and copies.
//
// Contract: the text holds only "name=value;" pairs, in this order: driver
// pairs, marked choices, option pairs (array order), user, title, copies.
// measure_job_option_string returns exactly the length that
// compose_job_option_string produces for the same parts. A job must not be
// able to end its own value and forge a pair beside the driver keywords the
// module trusts: option values and copies are cut at their first ';'; user
// and title are texts a person wrote ("Q3 report; final") and are kept whole
// with each ';' written as ','. Composing is the one step that changes the caller's option
// array: values of the decimal-number options get the local separator.
#pragma once

#include <cups/cups.h>

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "decimal_separator.h"

/// Everything the string is made of. Null user, title or copies are absent.
struct JobOptionParts {
    std::string_view driver_pairs;
    std::vector<std::pair<std::string_view, std::string_view>> marked;  // keyword, choice
    std::span<cups_option_t> options;
    const char* user = nullptr;
    const char* title = nullptr;
    const char* copies = nullptr;
};

/// The part of a job value that goes into the string: up to its first ';'.
/// A null value reads as empty.
std::string_view job_value(const char* value);

/// User or title as it goes into the string: whole, each ';' written as ','.
/// A null text reads as empty.
std::string job_text(const char* text);

/// Length of the composed string, in characters.
std::size_t measure_job_option_string(const JobOptionParts& parts);

/// Composes the string; first replaces the separator of each decimal-number
/// option's value in place ('.' to ',' in kComma mode, ',' to '.' in kPoint).
std::string compose_job_option_string(const JobOptionParts& parts, DecimalMode mode);
