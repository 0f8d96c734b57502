// SPDX-License-Identifier: Apache-2.0
// One PNG file of 8-bit RGB rows written as they come. libpng reports errors
// by a long jump; every call into it sits in a member function that holds no
// object with a destructor, so the jump never skips one, and comes back here
// as false with libpng's message in error(). The file is created afresh
// (never through a symbolic link); a writer that did not finish removes it.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <span>
#include <string>

#include <png.h>

namespace kvpreview {

class PngPage {
    struct Token {
        explicit Token() = default;
    };

  public:
    /// Only create() makes pages.
    PngPage(Token, std::string path, uint32_t width, uint32_t height);
    /// Creates `path` and writes the header of a `width` x `height` RGB
    /// image; null with the reason in `error` when that fails.
    static std::unique_ptr<PngPage> create(const std::string& path, uint32_t width, uint32_t height,
                                           std::string* error);
    ~PngPage();
    PngPage(const PngPage&) = delete;
    PngPage& operator=(const PngPage&) = delete;

    /// Writes the next row (at least width * 3 bytes); false on a short row,
    /// a row past the height or a write failure.
    bool write_row(std::span<const uint8_t> rgb);
    /// Ends the image after all rows and closes the file; false when rows are
    /// missing or writing fails.
    bool finish();
    /// What went wrong last.
    const std::string& error() const { return error_; }

  private:
    bool start(FILE* file);
    bool fail(const char* what);
    static void on_error(png_structp png, png_const_charp message);
    static void on_warning(png_structp, png_const_charp) {}

    std::string path_;
    uint32_t width_, height_;
    uint32_t rows_ = 0;
    FILE* file_ = nullptr;
    png_structp png_ = nullptr;
    png_infop info_ = nullptr;
    bool created_ = false;  // the file is ours to remove
    bool finished_ = false;
    char message_[256] = {};
    std::string error_;
};

}  // namespace kvpreview
