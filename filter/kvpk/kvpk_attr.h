// SPDX-License-Identifier: Apache-2.0
// Direct-mode attribute list: the job attributes a client keeps when no
// rendering module is installed. Keys compare without regard to case; the
// first spelling of a key is kept. New entries go to the head.
//
// Contract: the list owns copies of every key and value; releasing the head
// (kvpkAttrFree or its unique_ptr) frees the whole chain without recursion.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

struct kvpkAttr {
    std::string key;
    std::string value;
    int16_t changed = 0;  // 0 when inserted, 1 after the value was replaced
    std::unique_ptr<kvpkAttr> next;
    ~kvpkAttr();  // unlinks the chain iteratively
};

using kvpkAttrList = std::unique_ptr<kvpkAttr>;

/// A copy of the value of the first entry whose key matches, and its changed
/// mark through `changed` when given; nothing when absent.
std::optional<std::string> kvpkAttrFind(const kvpkAttr* head, std::string_view key,
                                        int16_t* changed = nullptr);

/// Gives every matching entry the new value and changed mark 1.
void kvpkAttrReplace(kvpkAttr* head, std::string_view key, std::string_view value);

/// Replaces the value of `key`, or puts a new entry at the head.
void kvpkAttrSet(kvpkAttrList& head, std::string_view key, std::string_view value);

/// Frees every entry; the list is empty afterwards.
void kvpkAttrFree(kvpkAttrList& head);

/// Sets every changed mark to 0.
void kvpkAttrClearChanged(kvpkAttr* head);

/// Stores the pairs of a "ps:" / "updf:" attribute text; returns the number
/// of segments gone through (ignored ones included), 0 for an empty text and
/// -1 for a null one. Segments without '=' are ignored.
int kvpkAttrParse(kvpkAttrList& head, const char* text);
