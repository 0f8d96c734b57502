// SPDX-License-Identifier: Apache-2.0
// Prints the number of pages of a CUPS or PWG raster stream (file or standard
// input). The chain benchmark checks with it that every chain it times put
// out every page; a stream that breaks off mid-page is an error (status 1).
#include <cups/raster.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <vector>

namespace {

// Largest line read; a header asking for more is treated as broken.
constexpr unsigned kMaxLineBytes = 1u << 28;

// Reads the page's lines; false when the stream ends early.
bool skip_page(cups_raster_t* ras, const cups_page_header2_t& header) {
    if (header.cupsBytesPerLine == 0 || header.cupsBytesPerLine > kMaxLineBytes) return false;
    std::vector<unsigned char> line(header.cupsBytesPerLine);
    for (unsigned y = 0; y < header.cupsHeight; ++y) {
        if (cupsRasterReadPixels(ras, line.data(), header.cupsBytesPerLine) == 0) return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    const int fd = argc > 1 ? open(argv[1], O_RDONLY) : 0;
    if (fd < 0) {
        std::perror(argv[1]);
        return 1;
    }
    cups_raster_t* ras = cupsRasterOpen(fd, CUPS_RASTER_READ);
    if (ras == nullptr) {
        std::fprintf(stderr, "not a raster stream\n");
        return 1;
    }
    unsigned pages = 0;
    cups_page_header2_t header;
    bool whole = true;
    while (cupsRasterReadHeader2(ras, &header)) {
        if (!skip_page(ras, header)) {
            whole = false;
            break;
        }
        ++pages;
    }
    cupsRasterClose(ras);
    if (fd != 0) close(fd);
    std::printf("%u\n", pages);
    return whole ? 0 : 1;
}
