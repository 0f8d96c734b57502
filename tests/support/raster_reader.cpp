// SPDX-License-Identifier: Apache-2.0
#include "raster_reader.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include "raster_source.h"
#include "read_write_all.h"

namespace kvtest {

namespace {

// Walks a raster stream through visitor callbacks and, on top of that walk, collects whole pages
// from a path or from bytes in memory. The two collecting readers open a descriptor, hand it to a
// shared helper and close it again. A scan that is not whole throws away the pages already
// collected.
std::optional<std::vector<RasterPage>> read_pages(int fd) {
    std::vector<RasterPage> pages;
    const RasterVisitor keep{
        [&](const cups_page_header2_t& h) { pages.push_back({h, {}}); },
        [&](const cups_page_header2_t&, std::span<const uint8_t> line) {
            pages.back().lines.emplace_back(line.begin(), line.end());
        }};
    if (!scan_raster(fd, keep).whole) return std::nullopt;
    return pages;
}

}  // namespace

RasterScan scan_raster(int fd, const RasterVisitor& visit) {
    RasterScan scan;
    kvpreview::RasterSource source(fd);
    scan.opened = source.opened();
    if (!scan.opened) return scan;
    cups_page_header2_t h;
    while (source.next_header(&h) == kvpreview::RasterSource::Next::kPage) {
        // A page without lines passes whatever line length it declares, as no line of it is read.
        if (h.cupsHeight > 0 &&
            (h.cupsBytesPerLine == 0 || h.cupsBytesPerLine > kMaxRasterLineBytes))
            return scan;
        if (visit.page) visit.page(h);
        std::vector<uint8_t> line(h.cupsBytesPerLine);
        for (uint32_t y = 0; y < h.cupsHeight; ++y) {
            if (!source.read_line(line)) return scan;
            if (visit.line) visit.line(h, line);
        }
        // Counted after the last line, so a stream cut inside its second page returns with pages
        // at 1 and whole still false.
        ++scan.pages;
    }
    scan.whole = true;
    return scan;
}

std::optional<std::vector<RasterPage>> read_raster_file(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    std::optional<std::vector<RasterPage>> pages = read_pages(fd);
    close(fd);
    return pages;
}

std::optional<std::vector<RasterPage>> read_raster_bytes(const std::string& bytes) {
    const int fd = memfd_create("kvtest_raster", MFD_CLOEXEC);
    if (fd < 0) return std::nullopt;
    std::optional<std::vector<RasterPage>> pages;
    // Writing leaves the offset at the end of the data, so it goes back to 0 before the scan
    // starts.
    if (write_all(fd, bytes) && lseek(fd, 0, SEEK_SET) == 0) pages = read_pages(fd);
    close(fd);
    return pages;
}

}  // namespace kvtest
