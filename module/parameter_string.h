// SPDX-License-Identifier: Apache-2.0
// Builds the module parameter string of a job: "ps:" followed by key=value;
// pairs from the PPD's driver keywords and feed directions, the marked
// choices, the copies, selected job options, user, title, DEVICE_URI and the
// paper geometry.
//
// Job input never reaches beyond its own pair: the user and title values
// (also when given as KVUsrName/KVDocName options) keep their whole text and,
// when they hold ';', are preceded right before by their length pair
// (KVUsrNameLen, KVDocNameLen, KVJobUserLen); every other job value (option
// values, DEVICE_URI) is cut at its first ';'.
#pragma once

#include <cups/cups.h>
#include <cups/ppd.h>

#include <optional>
#include <string>

/// The string, or nothing when the PPD file cannot be read by path or holds
/// none of the module's keywords. Decimal option values are adapted to the
/// locale's decimal mark in `options` itself.
std::optional<std::string> build_parameter_string(ppd_file_t* ppd, const char* ppd_path,
                                                  cups_option_t* options, int num_options,
                                                  int copies, const char* user, const char* title);

/// True when the marked PageSize choice begins with "jenv_you_chou3".
bool needs_org_page_size(ppd_file_t* ppd);
