// SPDX-License-Identifier: Apache-2.0
// Band buffers of the colour pipeline and the page encoder. A page at 600 or
// 1200 dpi passes a hundred or more bands, each needing buffers of a few
// megabytes; fresh blocks of that size come from the kernel as zero pages and
// cost a page fault per 4 KiB on first touch, so large blocks are kept and
// handed out again, cleared, for the next band.
//
// band_buffer_release accepts every band buffer: one made here goes back to
// the cache, one inside memory lent with BandBufferLoan is left alone, any
// other (a malloc'd band raster from the band reader) is released with free().
// band_buffers_trim returns the cached blocks to the system; blocks still
// handed out are released normally later.
#pragma once

#include <cstdint>
#include <memory>

/// Largest band buffer handed out.
inline constexpr uint64_t kMaxBandBufferBytes = uint64_t{1} << 32;

/// A buffer of `bytes` bytes (1 to kMaxBandBufferBytes) whose first
/// `clear_bytes` bytes are 0 and the rest undefined, or null.
unsigned char* band_buffer_cleared(uint64_t bytes, uint64_t clear_bytes);

/// A zero-filled buffer of `bytes` bytes, or null.
inline unsigned char* band_buffer_zeroed(uint64_t bytes) {
    return band_buffer_cleared(bytes, bytes);
}

/// A buffer of `bytes` bytes all set to `fill`, or null.
unsigned char* band_buffer_filled(uint64_t bytes, unsigned char fill);

/// Releases a band buffer of any origin; null is accepted.
void band_buffer_release(unsigned char* buffer);

/// Frees the cached blocks that are not handed out.
void band_buffers_trim();

/// While alive, lends `bytes` bytes at `data` as band buffers: bands may be
/// handed on as pointers into that memory, which its owner keeps, and
/// band_buffer_release leaves them alone. One loan at a time.
class BandBufferLoan {
  public:
    BandBufferLoan(const unsigned char* data, uint64_t bytes);
    ~BandBufferLoan();
    BandBufferLoan(const BandBufferLoan&) = delete;
    BandBufferLoan& operator=(const BandBufferLoan&) = delete;
};

struct BandBufferRelease {
    void operator()(unsigned char* p) const { band_buffer_release(p); }
};
/// Owner of one band buffer of any origin.
using BandBuffer = std::unique_ptr<unsigned char, BandBufferRelease>;
