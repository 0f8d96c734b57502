// SPDX-License-Identifier: Apache-2.0
#include "parameter_feed_direction.h"

#include <cstdio>
#include <cstring>
#include <memory>

#include "ppd_scan.h"

namespace {

constexpr char kFeedPrefix[] = "*KVFeedDirection";
constexpr size_t kFeedPrefixLen = sizeof(kFeedPrefix) - 1;

struct FileCloser {
    void operator()(FILE* f) const { std::fclose(f); }
};

// Reads one line of at most kPpdLineSize - 1 characters; the rest of a longer
// line and its newline are dropped. False at the end of the file.
bool read_line(FILE* f, char (&line)[kPpdLineSize]) {
    int c = std::getc(f);
    if (c == EOF) return false;
    size_t n = 0;
    for (; c != EOF && c != '\n'; c = std::getc(f)) {
        if (n < kPpdLineSize - 1) line[n++] = static_cast<char>(c);
    }
    line[n] = '\0';
    return true;
}

}  // namespace

std::optional<std::string> read_feed_directions(const char* ppd_path) {
    if (ppd_path == nullptr) return std::nullopt;
    std::unique_ptr<FILE, FileCloser> file(std::fopen(ppd_path, "r"));
    if (file == nullptr) return std::nullopt;
    std::optional<std::string> joined;
    char line[kPpdLineSize];
    while (read_line(file.get(), line)) {
        if (std::strncmp(line, kFeedPrefix, kFeedPrefixLen) != 0) continue;
        char value[kPpdFieldSize];
        ppd_extract_value(line + kFeedPrefixLen, value, sizeof value);
        if (joined) {
            *joined += ',';
            *joined += value;
        } else {
            joined = value;
        }
    }
    return joined;
}
