// SPDX-License-Identifier: Apache-2.0
// Runs kvrasterpdl as a real process for tests: its command and data pipes
// are fed with the given bytes (both at once, then closed), its standard
// output is kept, and the stand-in libraries' call trace is read back.
#pragma once

#include <string>
#include <utility>
#include <vector>

struct ModuleJob {
    std::string command_bytes;
    std::string data_bytes;
    std::string options = "KVJobAccount=acct";
    std::string user = "alice";
    std::string title = "report";
    std::string ppd;                                       // fixture path; empty leaves PPD unset
    std::vector<std::pair<std::string, std::string>> env;  // e.g. {"ZU_FAIL", "zuoefTerm"}
};

struct ModuleRun {
    int status = -1;                 // exit status; 128 + signal when killed
    std::vector<std::string> trace;  // every ZU_TRACE line
    std::string output;              // standard output
    unsigned trace_mode = 0;         // permission bits of the trace file
    std::string errors;              // standard error, empty unless something is wrong

    /// The trace without the per-node "param" lines of zuoefStartJob.
    std::vector<std::string> calls() const;
    /// The name/value pairs zuoefStartJob received, in list order.
    std::vector<std::pair<std::string, std::string>> params() const;
};

ModuleRun run_module(const ModuleJob& job);

/// A command packet: 4 header bytes (command and size, little-endian) and
/// `payload`; `size` defaults to the payload's length.
std::string packet(int command, const std::string& payload = "", int size = -1);

/// Path of a fixture file.
std::string fixture(const std::string& name);
