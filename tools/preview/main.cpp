// SPDX-License-Identifier: Apache-2.0
// kvpreview: reads CUPS raster printer data from a file or standard input and
// writes one PNG per page into a directory, with one report line per page on
// standard output. Exit status 0 when every page was written, 1 when the
// stream or a page failed (pages before it stay), 2 for a bad command line.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "page_preview.h"
#include "preview_options.h"
#include "raster_source.h"

namespace {

using kvpreview::RasterSource;

int complain(const std::string& what) {
    std::fprintf(stderr, "kvpreview: %s\n", what.c_str());
    return 1;
}

// Every page of `src` into `opts.output_dir`; the exit status.
int preview_all(RasterSource& src, const kvpreview::PreviewOptions& opts) {
    if (!src.opened())
        return complain(src.read_failed() ? "reading the input failed"
                                          : "input is not a CUPS raster stream");
    unsigned page = 0;
    cups_page_header2_t h;
    for (;;) {
        switch (src.next_header(&h)) {
            case RasterSource::Next::kEnd:
                return page ? 0 : complain("no pages in the raster stream");
            case RasterSource::Next::kReadError:
                return complain("reading the input failed");
            case RasterSource::Next::kBadHeader:
                return complain("page " + std::to_string(page + 1) +
                                ": page header rejected or truncated");
            case RasterSource::Next::kPage:
                break;
        }
        ++page;
        const std::string path = opts.output_dir + "/" + kvpreview::page_file_name(page);
        kvpreview::PageOutcome out = kvpreview::preview_page(src, h, opts.scale, path);
        if (!out.ok) return complain("page " + std::to_string(page) + ": " + out.text);
        std::printf("page %u %s\n", page, out.text.c_str());
        std::fflush(stdout);
    }
}

}  // namespace

int main(int argc, char** argv) {
    auto parsed =
        kvpreview::parse_options({argv + 1, static_cast<size_t>(argc > 0 ? argc - 1 : 0)});
    if (auto* why = std::get_if<std::string>(&parsed)) {
        std::fprintf(stderr, "kvpreview: %s\n%s\n", why->c_str(), kvpreview::kUsage);
        return 2;
    }
    const auto& opts = std::get<kvpreview::PreviewOptions>(parsed);
    if (mkdir(opts.output_dir.c_str(), 0755) != 0 && errno != EEXIST)
        return complain(opts.output_dir + ": " + std::strerror(errno));
    int fd = STDIN_FILENO;
    if (!opts.input.empty()) {
        fd = open(opts.input.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return complain(opts.input + ": " + std::strerror(errno));
    }
    int status;
    {
        RasterSource src(fd);
        status = preview_all(src, opts);
    }
    if (fd != STDIN_FILENO) close(fd);
    return status;
}
