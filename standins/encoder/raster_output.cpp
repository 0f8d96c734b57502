// SPDX-License-Identifier: Apache-2.0
#include "raster_output.h"

#include <unistd.h>

#include <cerrno>
#include <memory>
#include <vector>

namespace zu {

namespace {

// Gathered bytes go out once this many are waiting, at the latest.
constexpr size_t kGatherBytes = 256 * 1024;

struct Output {
    std::vector<unsigned char> pending;
    bool failed = false;
};

Output& output_state() {
    static Output out;
    return out;
}

// Writes all of `size` bytes to standard output; false on an error.
bool write_out(const unsigned char* data, size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(STDOUT_FILENO, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// libcups's write callback: every byte is taken; a failure shows at the flush.
ssize_t gather(void* /*ctx*/, unsigned char* data, size_t size) {
    Output& out = output_state();
    out.pending.insert(out.pending.end(), data, data + size);
    if (out.pending.size() >= kGatherBytes) flush_raster_output();
    return static_cast<ssize_t>(size);
}

struct RasterCloser {
    void operator()(cups_raster_t* r) const { cupsRasterClose(r); }
};

}  // namespace

cups_raster_t* raster_output() {
    static std::unique_ptr<cups_raster_t, RasterCloser> stream;
    if (!stream) {
        output_state().pending.reserve(2 * kGatherBytes);
        stream.reset(cupsRasterOpenIO(gather, nullptr, CUPS_RASTER_WRITE));
        flush_raster_output();  // the stream's sync word, out as it was opened
    }
    return stream.get();
}

bool flush_raster_output() {
    Output& out = output_state();
    if (!out.pending.empty()) {
        if (!out.failed && !write_out(out.pending.data(), out.pending.size())) out.failed = true;
        out.pending.clear();
    }
    return !out.failed;
}

}  // namespace zu
