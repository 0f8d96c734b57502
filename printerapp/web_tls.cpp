// SPDX-License-Identifier: Apache-2.0
#include "web_tls.h"

#include <sys/stat.h>

#include <cerrno>

#include <cups/cups.h>

bool use_own_tls_credentials(const std::string& state_dir) {
    // libcups keeps the pointer's text: the path lives as long as the process.
    static std::string ssl_dir;
    ssl_dir = state_dir + "/ssl";
    if (mkdir(ssl_dir.c_str(), 0700) != 0 && errno != EEXIST) return false;
    chmod(ssl_dir.c_str(), 0700);
    return cupsSetServerCredentials(ssl_dir.c_str(), "localhost", 1) != 0;
}
