// SPDX-License-Identifier: Apache-2.0
#include "pwg_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>

namespace printerapp_test {

namespace {

// Writes PWG raster files through libcups, with RasterFile owning the descriptor and the raster
// stream on top of it. write_pwg derives a header for each page, prepares one white line and one
// banded line, and then sends cupsHeight lines chosen from these two. The first refused header or
// short line ends the work with false, leaving a partial file behind.
class RasterFile {
  public:
    explicit RasterFile(const std::string& path)
        : fd_(open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644)),
          ras_(fd_ >= 0 ? cupsRasterOpen(fd_, CUPS_RASTER_WRITE_PWG) : nullptr) {}
    ~RasterFile() {
        // The stream is closed before the descriptor it writes to, since cupsRasterClose leaves
        // the descriptor open.
        if (ras_ != nullptr) cupsRasterClose(ras_);
        if (fd_ >= 0) close(fd_);
    }
    cups_raster_t* get() const { return ras_; }

  private:
    // Declaration order matters: fd_ is initialised first because the initialiser of ras_ uses it.
    int fd_;
    cups_raster_t* ras_;
};

}  // namespace

cups_page_header2_t pwg_header(const PwgPage& page) {
    cups_page_header2_t h{};
    cupsRasterInitPWGHeader(&h, pwgMediaForPWG(page.media.c_str()), page.type.c_str(), page.dpi,
                            page.dpi, "one-sided", "normal");
    return h;
}

bool write_pwg(const std::string& path, const std::vector<PwgPage>& pages) {
    RasterFile file(path);
    if (file.get() == nullptr) return false;
    for (const PwgPage& page : pages) {
        cups_page_header2_t h = pwg_header(page);
        // An unknown media name gives libcups no size to work with, so the zeroed header keeps
        // width 0 and the page is refused here.
        if (h.cupsWidth == 0 || !cupsRasterWriteHeader2(file.get(), &h)) return false;
        const unsigned channels = h.cupsBitsPerPixel / 8;
        // In the K colour space 0 means no ink, so white is 0; in the additive spaces white is
        // 255.
        const bool additive = h.cupsColorSpace != CUPS_CSPACE_K;
        std::vector<unsigned char> white(h.cupsBytesPerLine, additive ? 255 : 0);
        std::vector<unsigned char> band = white;
        // A band across the middle third: blue on RGB pages, dark elsewhere.
        for (unsigned x = h.cupsWidth / 3; x < 2 * h.cupsWidth / 3; ++x) {
            for (unsigned c = 0; c < channels; ++c)
                band[x * channels + c] =
                    channels == 3 ? (c == 2 ? 200 : 20) : (additive ? 30 : 225);
        }
        for (unsigned y = 0; y < h.cupsHeight; ++y) {
            const bool in_band = y >= h.cupsHeight / 3 && y < 2 * h.cupsHeight / 3;
            const std::vector<unsigned char>& line = in_band ? band : white;
            if (cupsRasterWritePixels(file.get(), const_cast<unsigned char*>(line.data()),
                                      h.cupsBytesPerLine) != h.cupsBytesPerLine)
                return false;
        }
    }
    return true;
}

bool write_pwg_header_only(const std::string& path, const cups_page_header2_t& h) {
    RasterFile file(path);
    // libcups takes a non-const header pointer, so the caller's header is copied first.
    cups_page_header2_t copy = h;
    return file.get() != nullptr && cupsRasterWriteHeader2(file.get(), &copy);
}

}  // namespace printerapp_test
