// SPDX-License-Identifier: Apache-2.0
// The direct-mode attribute list: case-blind keys that keep their first
// spelling, the "ps:" / "updf:" sections of the parser, media name mapping,
// and texts that end badly (no '=', trailing blanks, no ';').
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "kvpk_attr.h"
#include "media_names.h"

namespace {

using Entries = std::vector<std::pair<std::string, std::string>>;

// The list from head to tail.
Entries entries(const kvpkAttr* head) {
    Entries out;
    for (const kvpkAttr* e = head; e != nullptr; e = e->next.get())
        out.emplace_back(e->key, e->value);
    return out;
}

// One text and what parsing it into an empty list must give. The returned count and the list are
// checked apart, since ignored segments and replaced keys count without adding an entry.
struct ParseCase {
    const char* name;
    const char* text;
    int count;
    Entries list;  // head first
};

// In the row where sections carry over, x is stored under its own name, the updf section turns the
// media size into PageSize=A4 and, still in force after the ';', turns the rotation into
// Orientation=90. Each new key goes to the head, so the list reads in reverse.
TEST(AttrParse, StoresPairsBySection) {
    const ParseCase cases[] = {
        {"two pairs, newest at head", "a=1;b=2;", 2, {{"b", "2"}, {"a", "1"}}},
        {"empty text", "", 0, {}},
        {"no final ';'", "a=1", 1, {{"a", "1"}}},
        {"blanks stay in key and value tail", "a =  1 ", 1, {{"a ", "1 "}}},
        {"blanks after last ';' end the text", "a=1;  \t\n", 1, {{"a", "1"}}},
        {"';' does not end a key", "a;b=1;", 1, {{"a;b", "1"}}},
        {"segment without '=' is ignored but counted", "a=1; junk", 2, {{"a", "1"}}},
        {"only a key", "junk", 1, {}},
        {"empty value", "a=;", 1, {{"a", ""}}},
        {"sections carry over to the next pair",
         " ps:x=1; updf:MediaSize=iso_a4_210x297mm; MediaPageRotation=90",
         3,
         {{"Orientation", "90"}, {"PageSize", "A4"}, {"x", "1"}}},
        {"MediaSize outside updf is plain",
         "MediaSize=iso_a4_210x297mm;",
         1,
         {{"MediaSize", "iso_a4_210x297mm"}}},
        {"custom size in a row", "updf:MediaSize=custom_450x320mm;", 1, {{"PageSize", "SRA3"}}},
        {"custom size swapped: ignored, counted", "updf:MediaSize=custom_320x450mm;", 1, {}},
        {"other updf keys stored unchanged",
         "updf:Copies=2;ps:MediaPageRotation=0",
         2,
         {{"MediaPageRotation", "0"}, {"Copies", "2"}}},
        {"prefix checked before each key only", "ps:a=updf:b;", 1, {{"a", "updf:b"}}},
        {"later pair replaces case-blind", "PageSize=A4;pagesize=A3;", 2, {{"PageSize", "A3"}}},
    };
    for (const auto& c : cases) {
        kvpkAttrList list;
        EXPECT_EQ(kvpkAttrParse(list, c.text), c.count) << c.name;
        EXPECT_EQ(entries(list.get()), c.list) << c.name;
    }
}

TEST(AttrParse, NullTextFailsAndKeepsTheList) {
    kvpkAttrList list;
    // The entry put in first shows that the failed parse neither clears nor alters the list.
    kvpkAttrSet(list, "a", "1");
    EXPECT_EQ(kvpkAttrParse(list, nullptr), -1);
    EXPECT_EQ(entries(list.get()), (Entries{{"a", "1"}}));
}

TEST(AttrList, ReplaceKeepsFirstSpellingAndMarksChanged) {
    kvpkAttrList list;
    kvpkAttrSet(list, "pagesize", "A4");
    // Starts at a value the lookup must overwrite, so the 0 checked below really comes from the
    // entry.
    int16_t changed = -1;
    ASSERT_EQ(kvpkAttrFind(list.get(), "PAGESIZE", &changed), "A4");
    EXPECT_EQ(changed, 0);

    // Differs from the stored key in case alone: the value is replaced and the entry marked
    // changed, but no second entry appears and the old spelling stays.
    kvpkAttrSet(list, "PageSize", "A3");
    EXPECT_EQ(entries(list.get()), (Entries{{"pagesize", "A3"}}));
    EXPECT_EQ(kvpkAttrFind(list.get(), "PageSize", &changed), "A3");
    EXPECT_EQ(changed, 1);

    kvpkAttrClearChanged(list.get());
    kvpkAttrFind(list.get(), "pagesize", &changed);
    EXPECT_EQ(changed, 0);
    // A key must match in its full length: the beginning of a stored key finds nothing.
    EXPECT_FALSE(kvpkAttrFind(list.get(), "Page"));
    EXPECT_FALSE(kvpkAttrFind(nullptr, "PageSize"));

    kvpkAttrFree(list);
    EXPECT_EQ(list, nullptr);
}

TEST(AttrList, LongListIsReleasedWithoutRecursion) {
    // A long hostile text must not overflow the stack when the chain is freed.
    kvpkAttrList list;
    // Nodes are linked by hand because their keys are all the same, and kvpkAttrSet would replace
    // one entry over and over instead of growing the chain. Each node owns the next, so plain
    // destruction would nest a call per node.
    for (int i = 0; i < 200000; ++i) {
        auto e = std::make_unique<kvpkAttr>();
        e->next = std::move(list);
        list = std::move(e);
    }
    kvpkAttrFree(list);
    EXPECT_EQ(list, nullptr);
}

TEST(MediaName, MapsIppAndCustomNames) {
    // A null size means no mapping. Custom sizes are matched in whole millimetres:
    // custom_482.9x330mm is cut to 482 x 330 and gives 13x19, while custom_19x13in becomes 483 x
    // 330 and misses that row by one.
    const std::pair<const char*, const char*> cases[] = {
        {"iso_a3_297x420mm", "A3"},
        {"na_letter_8.5x11in", "Letter"},
        {"na_arch-b_12x18in", "12x18"},
        {"jpn_chou40_90x225mm", "jenv_chou40"},
        {"ISO_A4_210x297mm", nullptr},  // IPP names compare case-sensitively
        {"custom_450x320mm", "SRA3"},
        {"custom_foo_162x114mm", "jenv_you2"},  // the part after the last '_'
        {"custom_482.9x330mm", "13x19"},        // the fraction of the first number drops
        {"custom_+200x296mm", "4x_postcard"},   // a sign is accepted
        {"custom_8x12in", nullptr},             // 203 x 305 mm: no row
        {"custom_19x13in", nullptr},            // 483 x 330 mm: no row
        {"custom_450x320", nullptr},            // no unit
        {"custom_450x320cm", nullptr},
        {"custom_450x320mmx", nullptr},
        {"custom_450x.5mm", nullptr},
        {"custom_450mm", nullptr},     // no 'x'
        {"custom450x320mm", nullptr},  // no '_'
        {"A4_450x320mm", nullptr},     // not custom
        {"custom_99999999999999999999x320mm", nullptr},
        {"custom_99999999999999999999x320in", nullptr},
        {"", nullptr},
    };
    for (const auto& [media, size] : cases) {
        const auto got = ppd_page_size_for_media(media);
        if (size == nullptr) {
            EXPECT_FALSE(got) << media;
        } else {
            // The fallback text equals no expected size, so a missing mapping is reported as an
            // ordinary mismatch.
            EXPECT_EQ(got.value_or("(none)"), size) << media;
        }
    }
}

}  // namespace
