// SPDX-License-Identifier: Apache-2.0
#include "chain_environment.h"

#include <string_view>

#include "app_paths.h"

// Builds a child's environment as "NAME=value" strings: this process's entries are copied except
// those to be replaced, then the new values are appended, so an inherited value cannot compete
// with a new one.
extern char** environ;

std::vector<std::string> chain_environment(const std::string& ppd_path,
                                           const std::string& printer_name,
                                           const std::string& content_type,
                                           const std::string& temp_dir) {
    // DEVICE_URI is dropped here and not added again below.
    static constexpr std::string_view kSet[] = {
        "PPD", "DEVICE_URI", "CONTENT_TYPE", "FINAL_CONTENT_TYPE", "PRINTER", "CUPS_SERVERBIN"};
    std::vector<std::string> env;
    for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
        const std::string_view entry(*e);
        const std::string_view name = entry.substr(0, entry.find('='));
        // With an empty temp_dir the inherited TMPDIR stays.
        bool replaced = !temp_dir.empty() && name == "TMPDIR";
        for (std::string_view s : kSet) replaced = replaced || s == name;
        if (!replaced) env.emplace_back(entry);
    }
    env.push_back("PPD=" + ppd_path);
    env.push_back("CONTENT_TYPE=" + content_type);
    // A printer named "office" gives "printer/office".
    env.push_back("FINAL_CONTENT_TYPE=printer/" + printer_name);
    env.push_back("PRINTER=" + printer_name);
    env.push_back("CUPS_SERVERBIN=" + app_paths().cups_serverbin);
    if (!temp_dir.empty()) env.push_back("TMPDIR=" + temp_dir);
    return env;
}
