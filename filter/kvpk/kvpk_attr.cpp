// SPDX-License-Identifier: Apache-2.0
#include "kvpk_attr.h"

#include <strings.h>

#include <climits>

#include "kvpk_pairs.h"
#include "media_names.h"

namespace {

// Equal sizes are required first: with the view's length alone, a stored "PageSizeX" would match
// the key "PageSize".
bool same_key(const std::string& stored, std::string_view key) {
    if (stored.size() != key.size()) return false;
    return strncasecmp(stored.data(), key.data(), key.size()) == 0;
}

enum class Section { plain, updf };

// Drops a section prefix from `rest` and updates `section`.
void take_section(std::string_view& rest, Section& section) {
    // The section outlives the call: in "updf:a=1;b=2" the second pair has no prefix and still
    // counts as updf, until a "ps:" switches back.
    if (rest.starts_with("ps:")) {
        rest.remove_prefix(3);
        section = Section::plain;
    } else if (rest.starts_with("updf:")) {
        rest.remove_prefix(5);
        section = Section::updf;
    }
}

// Stores one pair of the "updf:" section: media names become page sizes,
// the page rotation becomes the orientation.
void store_updf(kvpkAttrList& head, std::string_view key, std::string_view value) {
    if (key == "MediaSize") {
        // A media name with no known page size is dropped, and PageSize keeps whatever an earlier
        // pair stored.
        if (auto size = ppd_page_size_for_media(value)) kvpkAttrSet(head, "PageSize", *size);
    } else if (key == "MediaPageRotation") {
        kvpkAttrSet(head, "Orientation", value);
    } else {
        kvpkAttrSet(head, key, value);
    }
}

}  // namespace

kvpkAttr::~kvpkAttr() {
    // Each step moves the successor out of a node before that node is freed, so its own destructor
    // finds next empty and the stack stays flat however long the list is.
    auto chain = std::move(next);
    while (chain) chain = std::move(chain->next);
}

std::optional<std::string> kvpkAttrFind(const kvpkAttr* head, std::string_view key,
                                        int16_t* changed) {
    for (const kvpkAttr* e = head; e != nullptr; e = e->next.get()) {
        if (same_key(e->key, key)) {
            if (changed != nullptr) *changed = e->changed;
            return e->value;
        }
    }
    return std::nullopt;
}

void kvpkAttrReplace(kvpkAttr* head, std::string_view key, std::string_view value) {
    for (kvpkAttr* e = head; e != nullptr; e = e->next.get()) {
        if (same_key(e->key, key)) {
            e->value.assign(value);
            // The mark is set even when the new value equals the old one.
            e->changed = 1;
        }
    }
}

void kvpkAttrSet(kvpkAttrList& head, std::string_view key, std::string_view value) {
    if (kvpkAttrFind(head.get(), key)) {
        kvpkAttrReplace(head.get(), key, value);
        return;
    }
    auto entry = std::make_unique<kvpkAttr>();
    entry->key.assign(key);
    entry->value.assign(value);
    // The old chain moves into the new entry before head is overwritten; the other way round,
    // assigning head would free it.
    entry->next = std::move(head);
    head = std::move(entry);
}

void kvpkAttrFree(kvpkAttrList& head) {
    head.reset();
}

void kvpkAttrClearChanged(kvpkAttr* head) {
    for (kvpkAttr* e = head; e != nullptr; e = e->next.get()) e->changed = 0;
}

int kvpkAttrParse(kvpkAttrList& head, const char* text) {
    if (text == nullptr) return -1;
    Section section = Section::plain;
    int count = 0;
    std::string_view rest = kv_skip_space(text);
    while (!rest.empty()) {
        take_section(rest, section);
        const KvPair pair = kv_take_pair(rest);
        // A segment without '=' takes the rest of the text with it, so "A=1;B" stores A, counts 2
        // and ends the loop.
        if (pair.has_value) {
            if (section == Section::plain) {
                kvpkAttrSet(head, pair.key, pair.value);
            } else {
                store_updf(head, pair.key, pair.value);
            }
        }
        if (count < INT_MAX) ++count;
        rest = kv_skip_space(rest);
    }
    return count;
}
