// SPDX-License-Identifier: Apache-2.0
// The one reader of CUPS and PWG raster streams for the tests and the
// benchmarks: every page header and every line, as libcups reads them
// (through kvpreview's RasterSource).
//
// Contract: reading stops at the end of the stream or at the first header
// libcups does not take, as any raster consumer does; a stream is not whole
// (the readers of pages give nothing) when it does not start as raster or a
// page ends before its last line (or declares lines longer than
// kMaxRasterLineBytes). A descriptor is borrowed, never closed.
#pragma once

#include <cups/raster.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace kvtest {

/// Longest raster line read, in bytes; a header asking for more is broken.
inline constexpr uint64_t kMaxRasterLineBytes = uint64_t{1} << 28;

struct RasterPage {
    cups_page_header2_t header;
    std::vector<std::vector<uint8_t>> lines;  // cupsHeight lines of cupsBytesPerLine bytes
};

/// What to do with each page header, then with each line of that page (either
/// may be empty).
struct RasterVisitor {
    std::function<void(const cups_page_header2_t& header)> page;
    std::function<void(const cups_page_header2_t& header, std::span<const uint8_t> line)> line;
};

/// What a scan found: whether the stream started as raster, whether it was
/// read whole, and how many pages were read whole.
struct RasterScan {
    bool opened = false;
    bool whole = false;
    int pages = 0;
};

/// Reads the stream on `fd` page by page and line by line.
RasterScan scan_raster(int fd, const RasterVisitor& visit);

/// Every page of the stream in the file at `path`, or nothing.
std::optional<std::vector<RasterPage>> read_raster_file(const std::string& path);

/// Every page of the stream held in `bytes`, or nothing.
std::optional<std::vector<RasterPage>> read_raster_bytes(const std::string& bytes);

}  // namespace kvtest
