// SPDX-License-Identifier: Apache-2.0
#include "options_file.h"

#include <cstdio>
#include <cstring>
#include <memory>

#include "ppd_scan.h"

namespace {

constexpr char kCorrectGray[] = "*KVCMCorrectGray";
constexpr size_t kCorrectGrayLen = sizeof(kCorrectGray) - 1;  // 16

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// Reads the value of the first "*KVCMCorrectGray" line into `value` (256
// bytes); false when there is no such line.
bool read_correct_gray(std::FILE* f, char* value) {
    char line[kPpdLineSize];
    while (std::fgets(line, sizeof line, f) != nullptr) {
        if (std::strncmp(line, kCorrectGray, kCorrectGrayLen) != 0) continue;
        // The value starts at the second character after the keyword; a line
        // that ends right after the keyword has an empty value rather than
        // whatever a previous read left behind in the buffer.
        if (std::strlen(line) >= kCorrectGrayLen + 1)
            ppd_extract_value(line + kCorrectGrayLen + 1, value, kPpdFieldSize);
        return true;
    }
    return false;
}

}  // namespace

void correct_gray_name_from(const char* path, char* name, size_t size) {
    if (name == nullptr || path == nullptr) return;
    File f(std::fopen(path, "r"));
    if (!f) return;
    char value[kPpdFieldSize] = {};
    if (!read_correct_gray(f.get(), value)) return;
    f.reset();
    if (std::strcmp(value, "TRUE") != 0) return;
    // The name grows by 16 characters and must still leave one spare byte
    // besides its NUL: length + 16 < size - 1, without wrapping for tiny sizes.
    const size_t len = strnlen(name, size);
    if (len + kCorrectGrayLen + 2 > size) return;
    std::memcpy(name + len, kCorrectGray, kCorrectGrayLen + 1);
}

void correct_gray_name(char* name, size_t size) {
    correct_gray_name_from(KV_OPTIONS_FILE, name, size);
}
