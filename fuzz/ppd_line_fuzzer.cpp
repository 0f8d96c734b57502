// SPDX-License-Identifier: Apache-2.0
// The PPD keyword scanner on arbitrary text: ppd_parse_line on one line as the
// scanner's 1024-byte buffer would hold it, ppd_extract_value into an output
// of a size the input chooses, and ppd_scan_keywords over the whole input as
// a file. Every buffer is exactly its documented size, so a write or read
// past one is caught; every result must stay within its limits.
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "fuzz_check.h"
#include "ppd_scan.h"

namespace {

constexpr const char* kKeywords[] = {"KVPrinterName", "KVFeedDirection",         "KVOptDevType",
                                     "KVMaxCopies",   "KV_Filter_JobResendFlag", "A"};

void check_field(const char* field) {
    FUZZ_CHECK(std::memchr(field, '\0', kPpdFieldSize) != nullptr);
}

void parse_one_line(const std::string& text) {
    // A line as fgets leaves it: at most 1023 characters, ending at a newline.
    std::string line = text.substr(
        0, text.find('\n') == std::string::npos ? std::string::npos : text.find('\n') + 1);
    line = line.substr(0, std::min<size_t>(line.find('\0'), kPpdLineSize - 1));
    auto copy = std::make_unique<char[]>(line.size() + 1);
    std::memcpy(copy.get(), line.c_str(), line.size() + 1);
    auto keyword = std::make_unique<char[]>(kPpdFieldSize);
    auto value = std::make_unique<char[]>(kPpdFieldSize);
    const int kept = ppd_parse_line(copy.get(), keyword.get(), value.get());
    check_field(keyword.get());
    check_field(value.get());
    FUZZ_CHECK(kept >= 0 && kept < kPpdFieldSize);
    FUZZ_CHECK(static_cast<size_t>(kept) == std::strlen(keyword.get()));
}

void extract(const std::string& text, int out_size) {
    auto copy = std::make_unique<char[]>(text.size() + 1);
    std::memcpy(copy.get(), text.c_str(), text.size() + 1);
    auto out = std::make_unique<char[]>(static_cast<size_t>(out_size));
    const int stored = ppd_extract_value(copy.get(), out.get(), out_size);
    FUZZ_CHECK(std::memchr(out.get(), '\0', static_cast<size_t>(out_size)) != nullptr);
    FUZZ_CHECK(stored >= 1 && stored <= out_size);
    FUZZ_CHECK(static_cast<size_t>(stored) == std::strlen(out.get()) + 1);
}

void scan_file(const uint8_t* data, size_t size) {
    const int fd = fuzz_memory_fd(data, size);
    if (fd < 0) return;
    const std::string path = "/proc/self/fd/" + std::to_string(fd);
    auto pairs = std::make_unique<char[]>(kPpdPairTextSize);
    pairs[0] = '\0';
    const int matches = ppd_scan_keywords(path.c_str(), kKeywords,
                                          sizeof kKeywords / sizeof kKeywords[0], pairs.get());
    close(fd);
    FUZZ_CHECK(matches >= 0);
    const char* end = static_cast<const char*>(std::memchr(pairs.get(), '\0', kPpdPairTextSize));
    FUZZ_CHECK(end != nullptr && end - pairs.get() <= kPpdPairTextSize - 2);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const int out_size = 1 + data[0] % kPpdFieldSize;
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    const std::string until_nul = text.substr(0, text.find('\0'));
    parse_one_line(until_nul);
    extract(until_nul, out_size);
    scan_file(data + 1, size - 1);
    return 0;
}
