// SPDX-License-Identifier: Apache-2.0
// Reading a raster stream through a counting callback.
#include "raster_source.h"

#include <unistd.h>

#include <cerrno>
#include <limits>

namespace kvpreview {

// Feeds libcups from a descriptor through read_cb(), which counts bytes and end-of-input reads so
// that next_header() can explain a failed header. Opening already reads through the callback; that
// works because raster_ is declared last, after the counters are set.
RasterSource::RasterSource(int fd)
    : fd_(fd), raster_(cupsRasterOpenIO(read_cb, this, CUPS_RASTER_READ)) {}

ssize_t RasterSource::read_cb(void* ctx, unsigned char* buf, size_t bytes) {
    auto* self = static_cast<RasterSource*>(ctx);
    ssize_t n;
    do {
        n = read(self->fd_, buf, bytes);
    } while (n < 0 && errno == EINTR);
    if (n < 0) {
        self->read_failed_ = true;
        self->read_error_ = errno;
    }
    if (n == 0) ++self->eof_hits_;
    if (n > 0) self->bytes_in_ += static_cast<uint64_t>(n);
    return n;
}

RasterSource::Next RasterSource::next_header(cups_page_header2_t* h) {
    if (!raster_) return Next::kReadError;
    const uint64_t eof_before = eof_hits_;
    const uint64_t bytes_before = bytes_in_;
    if (cupsRasterReadHeader2(raster_.get(), h)) return Next::kPage;
    if (read_failed_) return Next::kReadError;
    // A header cut off midway also meets the end of input, but bytes_in_ has grown by then, so it
    // is reported as bad and not as a clean end.
    if (eof_hits_ != eof_before && bytes_in_ == bytes_before) return Next::kEnd;
    return Next::kBadHeader;
}

bool RasterSource::read_line(std::span<uint8_t> line) {
    if (!raster_ || line.empty() || line.size() > std::numeric_limits<unsigned>::max())
        return false;
    const auto want = static_cast<unsigned>(line.size());
    return cupsRasterReadPixels(raster_.get(), line.data(), want) == want;
}

}  // namespace kvpreview
