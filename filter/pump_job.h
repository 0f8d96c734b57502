// SPDX-License-Identifier: Apache-2.0
// One job of the filter, after the signal set-up and the argument count:
// open the document, parse the job options, build the job option string,
// open the module client, hand it the string, start output, pump the
// document, end output and release everything.
//
// Contract: returns 0 when the input was pumped to its end and output was
// ended, or when a stop was requested during the pump; -1 for every failure
// (with the "ERROR: " line the failure calls for on standard error). The
// client, the option string, the option array and a document descriptor are
// released on every path; standard input is never closed.
#pragma once

#include <csignal>

#include "filter_args.h"

/// Runs the job; `stop` is the flag the SIGTERM handler sets.
int run_filter_job(const FilterArgs& args, const volatile std::sig_atomic_t& stop);
