// SPDX-License-Identifier: Apache-2.0
// A CUPS raster stream read with libcups from a descriptor. libcups answers a
// failed header read the same way at the end of the stream and for a header
// it rejects; reading through our own callback tells the two apart: the
// stream ended cleanly only when that read found the end of input without a
// byte. The descriptor is borrowed; the libcups reader is closed here.
#pragma once

#include <cups/raster.h>
#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <span>

namespace kvpreview {

class RasterSource {
  public:
    enum class Next { kPage, kEnd, kBadHeader, kReadError };

    /// Starts reading `fd`; opened() tells whether it began with a raster
    /// synchronisation word.
    explicit RasterSource(int fd);
    RasterSource(const RasterSource&) = delete;
    RasterSource& operator=(const RasterSource&) = delete;

    bool opened() const { return raster_ != nullptr; }
    /// Reads the next page header into `h`.
    Next next_header(cups_page_header2_t* h);
    /// Reads one line of exactly `line.size()` bytes (the page's checked line
    /// length); false at a short stream or a read error.
    bool read_line(std::span<uint8_t> line);
    /// Whether reading the descriptor failed (rather than ending), and the
    /// errno of that failure.
    bool read_failed() const { return read_failed_; }
    int read_error() const { return read_error_; }

  private:
    struct Closer {
        void operator()(cups_raster_t* r) const { cupsRasterClose(r); }
    };
    static ssize_t read_cb(void* ctx, unsigned char* buf, size_t bytes);

    int fd_;
    bool read_failed_ = false;
    int read_error_ = 0;
    uint64_t eof_hits_ = 0;
    uint64_t bytes_in_ = 0;
    std::unique_ptr<cups_raster_t, Closer> raster_;
};

}  // namespace kvpreview
