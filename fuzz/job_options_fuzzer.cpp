// SPDX-License-Identifier: Apache-2.0
// kvprinterapp's job mapping: the job options PAPPL resolved from a client's
// attributes (every text field possibly without its NUL, every number any
// value) become the option text and copies of the chain, and a client's
// user name or title becomes a command-line argument. The option text must
// read back through cupsParseOptions as known IPP names, once each, with
// token values only; copies stay within 1 and the limit; an argument holds
// no control character and no more bytes than asked.
//
// Input: one flags byte (bit 0: the job asked for printer-resolution, bit 1:
// for page-ranges; the rest: the argument's byte limit), media size name,
// source, type and output bin (64 bytes each), then sides, colour mode,
// quality, resolution x and y, orientation, copies, first and last page
// (4 bytes each, little-endian), then the argument's text.
#include <cups/cups.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#ifdef KV_SANITIZED
#include <sanitizer/lsan_interface.h>
#endif

#include "fuzz_check.h"
#include "job_request.h"
#include "job_request_pappl.h"
#include "model_reader.h"

namespace {

class Reader {
  public:
    Reader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    template <size_t N>
    void text(char (&field)[N]) {
        const size_t n = std::min(N, size_ - pos_);
        std::memcpy(field, data_ + pos_, n);
        pos_ += n;
    }
    uint32_t number() {
        uint32_t v = 0;
        for (int i = 0; i < 4 && pos_ < size_; ++i) v |= uint32_t{data_[pos_++]} << (8 * i);
        return v;
    }
    uint8_t byte() { return pos_ < size_ ? data_[pos_++] : 0; }
    std::string_view rest() const {
        return {reinterpret_cast<const char*>(data_ + pos_), size_ - pos_};
    }

  private:
    const uint8_t* data_;
    size_t size_;
    size_t pos_ = 0;
};

const ModelInfo& model() {
    static const ModelInfo m = [] {
        // libcups 2.4 never frees a PPD cache's sides names and presets (its
        // _ppdCacheDestroy forgets them); reading the model makes two caches,
        // once, and they are not this code's leak.
#ifdef KV_SANITIZED
        __lsan_disable();
#endif
        std::string error;
        std::optional<ModelInfo> read = read_model(KV_FUZZ_APP_PPD, &error);
#ifdef KV_SANITIZED
        __lsan_enable();
#endif
        FUZZ_CHECK(read.has_value());
        return *read;
    }();
    return m;
}

bool is_token(std::string_view s) {
    for (char c : s) {
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '_' && c != '.' &&
            c != ',')
            return false;
    }
    return !s.empty();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Reader in(data, size);
    const uint8_t flags = in.byte();
    pappl_pr_options_t options;
    std::memset(&options, 0, sizeof options);
    in.text(options.media.size_name);
    in.text(options.media.source);
    in.text(options.media.type);
    in.text(options.output_bin);
    options.sides = in.number();
    options.print_color_mode = in.number();
    const uint32_t quality = in.number();
    std::memcpy(&options.print_quality, &quality, sizeof quality);
    options.printer_resolution[0] = static_cast<int>(in.number());
    options.printer_resolution[1] = static_cast<int>(in.number());
    const uint32_t orientation = in.number();
    std::memcpy(&options.orientation_requested, &orientation, sizeof orientation);
    options.copies = static_cast<int>(in.number());
    options.first_page = in.number();
    options.last_page = in.number();

    const JobRequest request =
        request_from_options(options, AskedAttributes{(flags & 1) != 0, (flags & 2) != 0});
    const ChainOptions chain = chain_options(request, model());
    FUZZ_CHECK(chain.copies >= 1 && chain.copies <= kMaxCopies);

    static const std::set<std::string> kNames{"media",        "sides",
                                              "print-color-mode", "print-quality",
                                              "printer-resolution", "output-bin",
                                              "orientation-requested", "page-ranges"};
    cups_option_t* parsed = nullptr;
    const int n = cupsParseOptions(chain.options.c_str(), 0, &parsed);
    size_t words = 0;
    for (size_t i = 0; i < chain.options.size(); ++i)
        words += chain.options[i] != ' ' && (i == 0 || chain.options[i - 1] == ' ');
    FUZZ_CHECK(n >= 0 && static_cast<size_t>(n) == words);
    std::set<std::string> seen;
    for (int i = 0; i < n; ++i) {
        FUZZ_CHECK(kNames.count(parsed[i].name) == 1);
        FUZZ_CHECK(seen.insert(parsed[i].name).second);
        FUZZ_CHECK(is_token(parsed[i].value));
    }
    cupsFreeOptions(n, parsed);

    const size_t limit = flags >> 2;
    const std::string arg = argument_text(in.rest(), limit);
    FUZZ_CHECK(arg.size() <= limit);
    for (char c : arg) FUZZ_CHECK(static_cast<unsigned char>(c) >= 0x20 && c != 0x7f);
    FUZZ_CHECK(in.rest().substr(0, arg.size()).size() == arg.size());
    return 0;
}
