// SPDX-License-Identifier: Apache-2.0
#include "module_log.h"

#include <unistd.h>

namespace {

void write_line(const std::string& line) {
    // The newline is joined on first so that text and line end go out in the same write.
    const std::string whole = line + "\n";
    // A failed write is dropped: there is nowhere left to report it, and logging must not fail the
    // job.
    if (write(STDERR_FILENO, whole.data(), whole.size()) < 0) return;
}

}  // namespace

void module_log_error(const std::string& message) {
    write_line("ERROR: zqrendermodule: " + message);
}

void module_log_debug(const std::string& message) {
    write_line("DEBUG: zqrendermodule: " + message);
}

void module_log_info(const std::string& message) {
    write_line("INFO: " + message);
}

void module_log_page(int page, const std::string& copies) {
    write_line("PAGE: " + std::to_string(page) + " " + copies);
}
