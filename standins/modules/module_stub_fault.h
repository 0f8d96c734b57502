// SPDX-License-Identifier: Apache-2.0
// Faults a stand-in module can be told to show, read from the environment:
//   KV_STUB_MODULE_FAULT=<mode>[@<command>[:<occurrence>]]
// The fault strikes at the given occurrence (default the first) of the
// command number; modes that act at start-up take no command:
//   absent              run without arguments, exit 44 (not installed)
//   probe-signal        run without arguments, die by SIGKILL
//   exit-before-answer  exit with status 3 instead of answering
//   wrong-command       answer with the command number plus one
//   nonzero-result      answer with result 5
//   unexpected-payload  answer with an 8-byte payload
//   top-bit-length      answer with the length field 0x8004 and 4 bytes
//   short-payload       announce a 100-byte payload, send 10, exit
//   close-data          close the data pipe at start; on command 7 never
//                       answer (wait for a command that will not come)
#pragma once

#include <string>

struct StubFault {
    std::string mode;
    int command = -1;
    int occurrence = 1;
};

/// The fault configured in the environment; an empty mode when none.
StubFault stub_fault_from_env();

/// True when `fault` strikes at this occurrence of `command`.
bool stub_fault_hits(const StubFault& fault, int command, int occurrence);
