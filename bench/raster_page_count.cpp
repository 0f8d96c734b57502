// SPDX-License-Identifier: Apache-2.0
// Prints the number of pages of a CUPS or PWG raster stream (file or standard
// input). The chain benchmark checks with it that every chain it times put
// out every page; a stream that breaks off mid-page is an error (status 1).
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

#include "raster_reader.h"

int main(int argc, char** argv) {
    const int fd = argc > 1 ? open(argv[1], O_RDONLY) : 0;
    if (fd < 0) {
        std::perror(argv[1]);
        return 1;
    }
    const kvtest::RasterScan scan = kvtest::scan_raster(fd, {});
    if (fd != 0) close(fd);
    if (!scan.opened) {
        std::fprintf(stderr, "not a raster stream\n");
        return 1;
    }
    std::printf("%d\n", scan.pages);
    return scan.whole ? 0 : 1;
}
