// SPDX-License-Identifier: Apache-2.0
// The job's attributes as the stand-in rendering module reads them from a
// text of "key=value;" pairs (the job option string of command 3). This is
// the module's own reading, written apart from the filter's attribute list,
// so that a test comparing the module's page information with the filter's
// can catch a fault on either side.
//
// Reading rules: white space (C locale) before a key and after its "=" is
// skipped; the key runs to the next "=" (a ";" does not end it, so a segment
// without "=" becomes the front of the next key); the value runs to the next
// ";" or the end of the text, its trailing white space kept. A text ending in
// a segment without "=" ends there. "ps:" before a key starts plain pairs,
// "updf:" pairs of the media section, where MediaSize names a page size
// (media_names.h; a name that maps to none is dropped) and MediaPageRotation
// is the orientation; a pair without either prefix stays in the section of
// the pair before it.
//
// Contract: the attributes borrow the text (and the media table): it must
// outlive them. Keys are found without regard to case (ASCII); the last pair
// of a key wins. Never reads past the text.
#pragma once

#include <optional>
#include <string_view>
#include <utility>
#include <vector>

class JobAttributes {
  public:
    explicit JobAttributes(std::string_view text);

    /// The value of the last pair whose key equals `key` in any case, or
    /// nothing.
    std::optional<std::string_view> find(std::string_view key) const;

  private:
    void add(bool media_section, std::string_view key, std::string_view value);

    std::vector<std::pair<std::string_view, std::string_view>> pairs_;  // in text order
};

/// True when `a` and `b` hold the same ASCII text in any case.
bool same_text_any_case(std::string_view a, std::string_view b);
