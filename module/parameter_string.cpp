// SPDX-License-Identifier: Apache-2.0
#include "parameter_string.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "decimal_separator.h"
#include "parameter_feed_direction.h"
#include "parameter_keys.h"
#include "parameter_paper_size.h"
#include "parameter_string_parser.h"
#include "ppd_adapter.h"
#include "ppd_scan.h"

namespace {

// Assembles the text "ps:" followed by key=value pairs, each closed by ';'. The pairs scanned from
// the PPD come first and must exist; marked choices, copies, job options, user, title, device and
// paper sizes follow through one PairWriter in call order. The scanned text is also searched later
// to decide which paper pairs are wanted. Since ';' ends a pair, job values are either cut at it
// or preceded by their length.
constexpr size_t kMaxCopiesText = kPpdFieldSize - 1;
constexpr size_t kFeedPairKeyLen = 15;  // "KVFeedDirection"
constexpr size_t kPairTextMax = kPpdPairTextSize - 2;

template <size_t N>
bool in_table(const std::array<const char*, N>& table, const char* name) {
    return std::any_of(table.begin(), table.end(),
                       [name](const char* k) { return std::strcmp(k, name) == 0; });
}

// Job input other than the user and title ends at its first ';'.
std::string_view own_field(std::string_view value) {
    // Without a ';' find gives npos and the whole value is kept; "2;X=1" gives "2", so the rest
    // cannot pass for another pair.
    return value.substr(0, value.find(';'));
}

const cups_option_t* find_option(cups_option_t* options, int count, const char* name) {
    for (int i = 0; i < count; ++i) {
        if (std::strcmp(options[i].name, name) == 0) return &options[i];
    }
    return nullptr;
}

// pair writes the value as it stands, so a value that may hold ';' must be cut with own_field
// first or go through measured_pair.
class PairWriter {
  public:
    explicit PairWriter(std::string_view start) : text_(start) {}
    void pair(std::string_view key, std::string_view value) {
        text_.append(key).append(1, '=').append(value).append(1, ';');
    }
    // A value that may hold ';': its length pair goes right before it.
    void measured_pair(std::string_view key, std::string_view value) {
        // The length is in bytes without the closing ';': "a;b" is announced as 3.
        if (value.find(';') != std::string_view::npos) {
            pair(length_pair_name(key), std::to_string(value.size()));
        }
        pair(key, value);
    }
    // Moves the text out, so this must be the last call on the writer.
    std::string take() { return std::move(text_); }

  private:
    std::string text_;
};

std::optional<std::string> scan_ppd_text(const char* ppd_path) {
    std::array<char, kPpdPairTextSize> scanned{};
    int matches = ppd_scan_keywords(ppd_path, module_ppd_keys.data(),
                                    static_cast<int>(module_ppd_keys.size()), scanned.data());
    // No keyword match means no parameter string at all, even if the file has feed-direction
    // lines.
    if (matches <= 0) return std::nullopt;
    std::string text(scanned.data());
    if (auto feed = read_feed_directions(ppd_path)) {
        // The 2 stands for '=' and ';'. A feed pair that would pass the limit is left out whole,
        // not shortened.
        if (kFeedPairKeyLen + text.size() + feed->size() + 2 <= kPairTextMax) {
            text.append("KVFeedDirection=").append(*feed).append(1, ';');
        }
    }
    return text;
}

// A count above 1 overrides the KVCopies option, while 1 yields to it: with KVCopies=5, copies 3
// gives "3" and copies 1 gives "5". -1 takes the option alone, -2 gives "1", and other values such
// as 0 give an empty text, for which the caller writes no pair.
std::string copies_text(int copies, const cups_option_t* kvcopies) {
    std::string option;
    if (kvcopies != nullptr) {
        option = std::string(own_field(kvcopies->value).substr(0, kMaxCopiesText));
    }
    if (copies > 1) return std::to_string(copies);
    if (copies == 1) return kvcopies != nullptr ? option : "1";
    if (copies == -1) return option;
    if (copies == -2) return "1";
    return {};
}

void write_options(PairWriter& w, cups_option_t* options, int count) {
    const DecimalMode mode = current_decimal_mode();
    for (int i = 0; i < count; ++i) {
        const char* name = options[i].name;
        // The table only filters here; pairs come out in the order of the options array, and an
        // option given twice is written twice.
        if (!in_table(module_option_keys, name)) continue;
        // Has to run before the value is written below, since its effect can only reach the pair
        // through the value's own text.
        if (is_decimal_option(name)) apply_decimal_separator(options[i].value, mode);
        if (!length_pair_name(name).empty()) {
            w.measured_pair(name, options[i].value);
        } else {
            w.pair(name, own_field(options[i].value));
        }
    }
}

// Gives six decimals, so 595 becomes "595.000000"; even the largest float fits in 64 characters.
std::string format_points(float value) {
    char text[64];
    std::snprintf(text, sizeof text, "%f", static_cast<double>(value));
    return text;
}

void write_page_geometry(PairWriter& w, const PpdPageSize& s) {
    w.pair("KVPageWidth", format_points(s.width));
    w.pair("KVPageLength", format_points(s.length));
    w.pair("KVPageLeft", format_points(s.left));
    w.pair("KVPageTop", format_points(s.top));
    w.pair("KVPageRight", format_points(s.right));
    w.pair("KVPageBottom", format_points(s.bottom));
}

void write_converted_paper(PairWriter& w, const char* resolution_choice, const PpdPageSize& s) {
    // Reads the leading digits only: "600dpi" gives 600. A choice without leading digits gives 0,
    // and all four results are then 0.
    long resolution = std::strtol(resolution_choice, nullptr, 10);
    // At 600 dpi a width of 595 points is 357000 / 72, cut to 4958 dots; scaled to 49580 tenths
    // below, it gives 2098.9 and is rounded to 2099 tenths of a millimetre.
    int64_t width = points_to_dots(resolution, s.width);
    int64_t length = points_to_dots(resolution, s.length);
    w.pair("KVConvertUserPaperWidth", std::to_string(width));
    w.pair("KVConvertUserPaperLength", std::to_string(length));
    // Saturated dot counts stay saturated rather than wrapping when scaled.
    auto tenth = [](int64_t dots) {
        return dots > INT64_MAX / 10 || dots < INT64_MIN / 10 ? (dots < 0 ? INT64_MIN : INT64_MAX)
                                                              : dots * 10;
    };
    w.pair("KVConvertUserPaperWidthMM", std::to_string(dots_to_tenth_mm(resolution, tenth(width))));
    w.pair("KVConvertUserPaperLengthMM",
           std::to_string(dots_to_tenth_mm(resolution, tenth(length))));
}

void write_paper(PairWriter& w, ppd_file_t* ppd, const std::string& scanned) {
    const char* page_size = ppd_marked_choice_name(ppd, "PageSize");
    if (page_size == nullptr) return;
    std::optional<PpdPageSize> size = ppd_find_page_size(ppd, page_size);
    if (!size) return;
    // A match anywhere in the scanned text is enough, in a key or in a value.
    if (scanned.find("KVDR_") != std::string::npos) write_page_geometry(w, *size);
    const char* resolution = ppd_marked_choice_name(ppd, "Resolution");
    if (resolution != nullptr && scanned.find("KV_PDL_ConvertUserPaper") != std::string::npos) {
        write_converted_paper(w, resolution, *size);
    }
}

}  // namespace

bool needs_org_page_size(ppd_file_t* ppd) {
    const char* choice = ppd_marked_choice_name(ppd, "PageSize");
    // Compares the first 14 characters, the full length of the literal, so longer names with this
    // beginning match too.
    return choice != nullptr && std::strncmp(choice, "jenv_you_chou3", 14) == 0;
}

std::optional<std::string> build_parameter_string(ppd_file_t* ppd, const char* ppd_path,
                                                  cups_option_t* options, int num_options,
                                                  int copies, const char* user, const char* title) {
    if (ppd == nullptr || user == nullptr || title == nullptr) return std::nullopt;
    // With a count of 0 the loops below do not touch the null pointer.
    if (options == nullptr) num_options = 0;
    std::optional<std::string> scanned = scan_ppd_text(ppd_path);
    if (!scanned) return std::nullopt;

    PairWriter w("ps:" + *scanned);
    w.pair("KVDefaultCS", ppd->colorspace == PPD_CS_RGB ? "RGB" : "Gray");
    for (const char* key : module_choice_keys) {
        if (const char* choice = ppd_marked_choice_name(ppd, key)) w.pair(key, choice);
    }
    std::string copies_value = copies_text(copies, find_option(options, num_options, "KVCopies"));
    if (!copies_value.empty()) w.pair("KVCopies", copies_value);
    write_options(w, options, num_options);
    // The user argument is only a fallback for this key; KVJobUser below is written from it in any
    // case.
    if (find_option(options, num_options, "KVUsrName") == nullptr) {
        w.measured_pair("KVUsrName", user);
    }
    if (find_option(options, num_options, "KVDocName") == nullptr) {
        w.measured_pair("KVDocName", title);
    }
    w.measured_pair("KVJobUser", user);
    // needs_org_page_size is true only for a non-null choice, so the second lookup can be used
    // without its own check.
    if (needs_org_page_size(ppd)) w.pair("KVOrgPageSize", ppd_marked_choice_name(ppd, "PageSize"));
    if (const char* uri = std::getenv("DEVICE_URI")) w.pair("DEVICE_URI", own_field(uri));
    write_paper(w, ppd, *scanned);
    return w.take();
}
