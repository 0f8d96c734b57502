// SPDX-License-Identifier: Apache-2.0
// kvpreview: reads CUPS raster printer data from a file or standard input and
// writes one PNG per page into a folder, with one report line per page on
// standard output. Exit status 0 when every page was written, 1 when the
// stream or a page failed (pages before it stay), 2 for a bad command line.
// Every error line names the program, what failed and what to do about it.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "output_dir.h"
#include "page_preview.h"
#include "preview_options.h"
#include "raster_source.h"

namespace {

using kvpreview::RasterSource;

constexpr const char* kNotRaster =
    "; give it the printer data of a kvdriver queue (a file: device or kvcaller's output)";

int complain(const std::string& what) {
    std::fprintf(stderr, "kvpreview: %s\n", what.c_str());
    return 1;
}

std::string read_failure(const RasterSource& src, unsigned pages_done) {
    return "reading the input failed after " + std::to_string(pages_done) +
           " page(s): " + std::strerror(src.read_error());
}

// Every page of `src` into `opts.output_dir`; the exit status.
int preview_all(RasterSource& src, const kvpreview::PreviewOptions& opts) {
    if (!src.opened())
        return complain(src.read_failed() ? read_failure(src, 0)
                                          : std::string("input is not a CUPS raster stream") +
                                                kNotRaster);
    unsigned page = 0;
    cups_page_header2_t h;
    for (;;) {
        switch (src.next_header(&h)) {
            case RasterSource::Next::kEnd:
                return page ? 0
                            : complain(std::string("no pages in the raster stream") + kNotRaster);
            case RasterSource::Next::kReadError:
                return complain(read_failure(src, page));
            case RasterSource::Next::kBadHeader:
                return complain("page " + std::to_string(page + 1) +
                                ": page header rejected or truncated; the printer data is "
                                "damaged or cut short");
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
        std::fprintf(stderr, "kvpreview: %s\n%s\nTry 'kvpreview --help' for more information.\n",
                     why->c_str(), kvpreview::kUsage);
        return 2;
    }
    const auto& opts = std::get<kvpreview::PreviewOptions>(parsed);
    using Action = kvpreview::PreviewOptions::Action;
    if (opts.action == Action::kHelp) {
        std::printf("%s\n%s", kvpreview::kUsage, kvpreview::kHelp);
        return 0;
    }
    if (opts.action == Action::kVersion) {
        std::printf("kvpreview (kvdriver) %s\n", KV_VERSION);
        return 0;
    }
    int fd = STDIN_FILENO;
    if (!opts.input.empty()) {
        fd = open(opts.input.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return complain("cannot open " + opts.input + ": " + std::strerror(errno) +
                            "; name a readable raster file, or - for standard input");
    }
    int status;
    if (std::string failed = kvpreview::prepare_output_dir(opts.output_dir); !failed.empty()) {
        status = complain(failed + "; choose a folder you can write with -o");
    } else {
        RasterSource src(fd);
        status = preview_all(src, opts);
    }
    if (fd != STDIN_FILENO) close(fd);
    return status;
}
