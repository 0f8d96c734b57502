// SPDX-License-Identifier: Apache-2.0
#include "parameter_string_parser.h"

#include <strings.h>
#include <algorithm>
#include <array>
#include <charconv>
#include <string>

namespace {

struct LengthBinding {
    std::string_view key;
    std::string_view length_key;
};

// Values that may hold ';' and the length pairs written right before them.
constexpr std::array<LengthBinding, 3> kLengthBindings{{
    {"KVUsrName", "KVUsrNameLen"},
    {"KVDocName", "KVDocNameLen"},
    {"KVJobUser", "KVJobUserLen"},
}};

bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool equals_nocase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

// Leading decimal digits of a length pair's value; overflow saturates, since
// the result is clamped to the text that remains anyway.
size_t leading_count(std::string_view text) {
    size_t value = 0;
    auto [end, err] = std::from_chars(text.data(), text.data() + text.size(), value);
    (void)end;
    if (err == std::errc::result_out_of_range) return SIZE_MAX;
    return err == std::errc() ? value : 0;
}

// The length bound to `key` by the pair parsed just before it, if any.
bool bound_length(std::string_view key, const WorkParam* previous, size_t* length) {
    if (previous == nullptr) return false;
    for (const auto& b : kLengthBindings) {
        if (equals_nocase(key, b.key) && previous->name == b.length_key) {
            *length = leading_count(previous->value);
            return true;
        }
    }
    return false;
}

class Cursor {
  public:
    explicit Cursor(std::string_view text) : text_(text) {}
    bool done() const { return pos_ >= text_.size(); }
    void skip_space() {
        while (!done() && is_space(text_[pos_])) ++pos_;
    }
    void skip_prefix() {
        if (text_.size() - pos_ >= 3 && equals_nocase(text_.substr(pos_, 3), "ps:")) pos_ += 3;
    }
    // Text up to the next `delim` (dropped) or to the end; sets `*hit`.
    std::string_view take_until(char delim, bool* hit) {
        size_t end = text_.find(delim, pos_);
        *hit = end != std::string_view::npos;
        if (!*hit) end = text_.size();
        std::string_view out = text_.substr(pos_, end - pos_);
        pos_ = *hit ? end + 1 : end;
        return out;
    }
    // The next `count` characters (clamped), then the pair's ';' if any.
    std::string_view take_counted(size_t count) {
        count = std::min(count, text_.size() - pos_);
        std::string_view out = text_.substr(pos_, count);
        pos_ += count;
        if (!done()) ++pos_;
        return out;
    }

  private:
    std::string_view text_;
    size_t pos_ = 0;
};

}  // namespace

std::string_view length_pair_name(std::string_view key) {
    for (const auto& b : kLengthBindings) {
        if (key == b.key) return b.length_key;
    }
    return {};
}

WorkList parse_parameter_string(std::string_view text) {
    WorkList list;
    Cursor cur(text);
    const WorkParam* previous = nullptr;
    while (true) {
        cur.skip_space();
        cur.skip_prefix();
        if (cur.done()) break;
        bool has_eq = false;
        std::string_view key = cur.take_until('=', &has_eq);
        std::string_view value;
        if (has_eq) {
            size_t length = 0;
            bool unused = false;
            if (bound_length(key, previous, &length)) {
                // Measured from the '=' on: leading blanks belong to the value.
                value = cur.take_counted(length);
            } else {
                cur.skip_space();
                value = cur.take_until(';', &unused);
            }
        }
        work_set(list, key, value);
        previous = &list.front();
        if (!has_eq) break;
    }
    return list;
}
