// SPDX-License-Identifier: Apache-2.0
// One page of CUPS raster being written: its header goes out with the first
// lines (or at the end of a page without data, so that a format code without a
// fixed meaning can take its depth from the first line length), lines are
// repacked from the padded plane lines the encoder is given, and a page that
// got fewer lines than its height is completed with blank lines.
#pragma once

#include <cups/raster.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "job_params.h"
#include "raster_layout.h"
#include "zuoef.h"

namespace zu {

class PageWriter {
  public:
    /// A page as `page` describes it (copied). With a null `out` the page is
    /// checked but not written (a cancelled job). `params` must outlive it.
    PageWriter(const PageInfo& page, const JobParams& params, cups_raster_t* out);
    // info_ points into page_size_: the writer stays where it was made.
    PageWriter(const PageWriter&) = delete;
    PageWriter& operator=(const PageWriter&) = delete;

    /// Plane lines per input line for this page's format (4 for banded CMYK).
    unsigned data_planes() const;
    uint32_t width() const { return info_.width; }

    /// Writes `lines` lines of `data_planes()` plane lines of `line_bytes`
    /// each. 0, or 1 when the lines are too short for the page, more lines
    /// than the page has left arrive, or the raster cannot be written.
    int write_lines(const uint8_t* data, int64_t line_bytes, int64_t lines);

    /// Completes the page with blank lines; 0, or 1 when writing fails.
    int finish();

  private:
    bool ensure_header(int64_t input_line_bytes);
    bool put_line(const uint8_t* line);

    PageInfo info_;
    std::string page_size_;
    const JobParams& params_;
    cups_raster_t* out_;
    std::optional<RasterLayout> layout_;
    uint32_t lines_left_;
    std::vector<uint8_t> line_buf_;
};

}  // namespace zu
