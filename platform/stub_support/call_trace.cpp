// SPDX-License-Identifier: Apache-2.0
// Trace records appended to the ZU_TRACE file.
#include "call_trace.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace zu {

namespace {

// Builds trace records in memory and appends them to a file. line() starts a record, num() and
// text() add tab-separated fields to it, and write() sends the buffer out. The environment is
// looked up at each call, and an unset or empty variable makes write() do nothing. Failures to
// open or write are dropped without a report.
const char* trace_path() {
    const char* path = std::getenv("ZU_TRACE");
    return path && *path ? path : nullptr;
}

// Writes all of `bytes`; a short write is continued, an error gives up.
void write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        bytes.remove_prefix(static_cast<size_t>(n));
    }
}

}  // namespace

std::string mask_credentials(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    size_t done = 0;
    for (size_t scheme = text.find("://"); scheme != std::string_view::npos;
         scheme = text.find("://", scheme + 3)) {
        const size_t start = scheme + 3;
        if (start < done) continue;
        // The authority ends where the path, query or fragment begins, or at
        // white space (a URI has none); its user information at the last '@'.
        const size_t end = text.find_first_of("/?#\t\n\r ", start);
        const std::string_view authority = text.substr(
            start, end == std::string_view::npos ? std::string_view::npos : end - start);
        const size_t at = authority.rfind('@');
        if (at == std::string_view::npos) continue;
        // Searched only before the '@', so the colon of a port is not taken for one.
        const size_t colon = authority.substr(0, at).find(':');
        if (colon == std::string_view::npos) continue;
        out.append(text.substr(done, start + colon + 1 - done));
        out += "***";
        done = start + at;
    }
    out.append(text.substr(done));
    return out;
}

bool trace_enabled() {
    return trace_path() != nullptr;
}

// Keeps a value within its field and line. The backslash is doubled so that a literal backslash
// and n differs from an escaped newline.
std::string trace_escape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
            case '\\':
                out += "\\\\";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\n':
                out += "\\n";
                break;
            default:
                out += c;
        }
    }
    return out;
}

TraceRecord& TraceRecord::line(std::string_view first_field) {
    if (!buf_.empty()) buf_ += '\n';
    buf_ += trace_escape(first_field);
    return *this;
}

TraceRecord& TraceRecord::num(int64_t value) {
    buf_ += '\t';
    buf_ += std::to_string(value);
    return *this;
}

// Null becomes an empty field, so later columns keep their places.
TraceRecord& TraceRecord::text(const char* value) {
    return text(value ? std::string_view(value) : std::string_view());
}

TraceRecord& TraceRecord::text(std::string_view value) {
    buf_ += '\t';
    // Masking comes first: it needs the raw tabs and newlines that end an authority.
    buf_ += trace_escape(mask_credentials(value));
    return *this;
}

void TraceRecord::write() const {
    const char* path = trace_path();
    if (!path) return;
    int fd = ::open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0) return;
    write_all(fd, str());
    ::close(fd);
}

}  // namespace zu
