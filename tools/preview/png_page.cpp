// SPDX-License-Identifier: Apache-2.0
// Writing a PNG page row by row.
#include "png_page.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csetjmp>
#include <cstring>

namespace kvpreview {

// Streams one image through libpng into a file that stays on disk only if finish() succeeds.
// create() opens the file and has start() write the PNG header; write_row() must then succeed
// exactly height times before finish() closes it. The destructor cleans up from whatever state the
// members record, so a failure at any step can simply return.
PngPage::PngPage(Token, std::string path, uint32_t width, uint32_t height)
    : path_(std::move(path)), width_(width), height_(height) {}

std::unique_ptr<PngPage> PngPage::create(const std::string& path, uint32_t width, uint32_t height,
                                         std::string* error) {
    auto page = std::make_unique<PngPage>(Token(), path, width, height);
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) {
        *error = path + ": " + std::strerror(errno);
        return nullptr;
    }
    // Set only after open succeeds, so a path that was refused, such as a symbolic link, is not
    // unlinked by the destructor.
    page->created_ = true;
    FILE* file = fdopen(fd, "wb");
    if (!file) {
        *error = path + ": " + std::strerror(errno);
        // No FILE owns the descriptor yet, so the destructor would not close it.
        close(fd);
        return nullptr;
    }
    if (!page->start(file)) {
        *error = page->error();
        return nullptr;
    }
    return page;
}

// Holds only trivially destructible locals: libpng may long-jump out of it.
bool PngPage::start(FILE* file) {
    file_ = file;
    png_ = png_create_write_struct(PNG_LIBPNG_VER_STRING, this, on_error, on_warning);
    if (!png_) return fail("out of memory");
    info_ = png_create_info_struct(png_);
    if (!info_) return fail("out of memory");
    // A jump may only land in a function that is still running, so write_row() and finish() each
    // set their own target again.
    if (setjmp(png_jmpbuf(png_))) return fail(message_);
    png_set_user_limits(png_, 0x7fffffff, 0x7fffffff);
    png_init_io(png_, file_);
    // Mostly white pages: a fast filter and level lose little size.
    png_set_filter(png_, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
    png_set_compression_level(png_, 3);
    png_set_IHDR(png_, info_, width_, height_, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);
    png_write_info(png_, info_);
    return true;
}

bool PngPage::write_row(std::span<const uint8_t> rgb) {
    if (!png_ || finished_ || rows_ >= height_ || rgb.size() < size_t{width_} * 3)
        return fail("row does not fit the image");
    if (setjmp(png_jmpbuf(png_))) return fail(message_);
    png_write_row(png_, rgb.data());
    // Counted only after libpng returns, so a failed row leaves the total short and finish()
    // refuses the image.
    ++rows_;
    return true;
}

bool PngPage::finish() {
    if (!png_ || finished_ || rows_ != height_) return fail("image incomplete");
    if (setjmp(png_jmpbuf(png_))) return fail(message_);
    png_write_end(png_, info_);
    finished_ = true;
    FILE* file = file_;
    // Cleared before fclose, so the destructor cannot close the stream a second time even when
    // closing fails.
    file_ = nullptr;
    const bool flushed = std::fflush(file) == 0;
    // Saved here because fclose may overwrite errno.
    const int flush_errno = errno;
    const bool closed = std::fclose(file) == 0;
    if (flushed && closed) return true;
    // A full disk may show up only at flush or close; clearing the flag makes the destructor
    // remove the file.
    finished_ = false;
    return fail(std::strerror(flushed ? errno : flush_errno));
}

bool PngPage::fail(const char* what) {
    error_ = path_ + ": " + what;
    return false;
}

void PngPage::on_error(png_structp png, png_const_charp message) {
    auto* self = static_cast<PngPage*>(png_get_error_ptr(png));
    std::snprintf(self->message_, sizeof self->message_, "%s", message ? message : "PNG error");
    png_longjmp(png, 1);
}

PngPage::~PngPage() {
    if (png_) png_destroy_write_struct(&png_, info_ ? &info_ : nullptr);
    if (file_) std::fclose(file_);
    if (created_ && !finished_) unlink(path_.c_str());
}

}  // namespace kvpreview
