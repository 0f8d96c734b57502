// SPDX-License-Identifier: Apache-2.0
// Page information: the parser of the module's command-17 text (nine known
// keys, 63-character cut, never past the text) and the direct-mode
// derivation from the attribute list with its defaults and rules.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kvpk_page_info.h"

namespace {

using Fields = std::vector<std::string>;

// Lists the nine members in one fixed order, so a whole record compares with a single EXPECT_EQ;
// the expected rows below depend on that order. Every member must hold a terminated string, since
// each is read up to its NUL.
Fields fields(const kvpkPageInfo& i) {
    return {i.page_name,  i.page_orient, i.resolution,      i.color_mode, i.media_type,
            i.toner_save, i.bind_edge,   i.bind_edge_shift, i.duplex};
}

// Gives every field the mark "old", which tells a field left untouched from one written as empty:
// "bind_edge=;" must turn it into "", a missing key must leave it.
kvpkPageInfo prefilled() {
    kvpkPageInfo info;
    // strcpy below sets only four bytes of each field; zeroing first gives the rest a defined
    // value.
    std::memset(&info, 0, sizeof info);
    for (char* f :
         {info.page_name, info.page_orient, info.resolution, info.color_mode, info.media_type,
          info.toner_save, info.bind_edge, info.bind_edge_shift, info.duplex}) {
        std::strcpy(f, "old");
    }
    return info;
}

const std::string k70(70, 'n');
const std::string k63(63, 'n');

TEST(PageInfoParse, CopiesKnownKeysOnly) {
    struct Case {
        const char* name;
        std::string text;
        Fields expected;
    };
    // A key runs up to '=', so "x;duplex=d" holds the unknown key "x;duplex" and changes nothing.
    // Keys match by exact case, which is why Page_Name=B5 does not replace "A5 ". Blanks before a
    // value are dropped, those after it stay.
    const Case cases[] = {
        {"all nine",
         "page_name=A3;page_orient=landscape;resolution=1200;color_mode=color;media_type=Thick;"
         "toner_save=On;bind_edge=Top;bind_edge_shift=12;duplex=True;",
         {"A3", "landscape", "1200", "color", "Thick", "On", "Top", "12", "True"}},
        {"missing keys keep old content, foreign keys ignored",
         "foo=bar; page_name= A5 ;Page_Name=B5",
         {"A5 ", "old", "old", "old", "old", "old", "old", "old", "old"}},
        {"long value cut to 63",
         "page_name=" + k70 + ";duplex=x",
         {k63, "old", "old", "old", "old", "old", "old", "old", "x"}},
        {"last of a repeated key wins",
         "duplex=a;duplex=b;",
         {"old", "old", "old", "old", "old", "old", "old", "old", "b"}},
        {"no '=' anywhere", "page_name", Fields(9, "old")},
        {"trailing blanks after ';'",
         "duplex=c; \n\t",
         {"old", "old", "old", "old", "old", "old", "old", "old", "c"}},
        {"';' inside a key", "x;duplex=d", Fields(9, "old")},
        {"empty value",
         "bind_edge=;",
         {"old", "old", "old", "old", "old", "old", "", "old", "old"}},
    };
    for (const auto& c : cases) {
        kvpkPageInfo info = prefilled();
        kvpk_parse_page_info(c.text, info);
        EXPECT_EQ(fields(info), c.expected) << c.name;
    }
}

TEST(PageInfoParse, StopsAtTheEndOfAnUnterminatedView) {
    // The text is a view into a larger buffer: nothing after it may be read.
    const std::string buffer = "duplex=abcSECRET";
    kvpkPageInfo info = prefilled();
    // The cut is made on the view, since std::string::substr would copy the text and give it a NUL
    // of its own. Ten characters are "duplex=" and "abc" with no ';' after them, so only the
    // view's length ends the value.
    kvpk_parse_page_info(std::string_view(buffer).substr(0, 10), info);
    EXPECT_STREQ(info.duplex, "abc");
}

TEST(PageInfoDerive, AppliesDefaultsAndRules) {
    struct Case {
        const char* name;
        const char* attrs;
        Fields expected;
    };
    // KVModelMethod is a set of bits: 1 allows the media type, 2 toner saving, 3 both. The shift
    // is compared as a number but kept as text: " 12mm" counts as 12, below the maximum of 30, and
    // gives "12mm", while 45 gives "30", or "40" with KVMaxGutter=40.
    const Case cases[] = {
        {"empty list", "", {"A4", "portrait", "600", "gray", "", "", "Left", "0", "False"}},
        {"plain values",
         "PageSize=A3;Orientation=landscape;Resolution=1200;KVColorMode=auto;BindEdge=Top;"
         "Duplex=DuplexNoTumble;",
         {"A3", "landscape", "1200", "color", "", "", "Top", "0", "True"}},
        {"mono is gray; Duplex None is False",
         "KVColorMode=mono;Duplex=None;",
         {"A4", "portrait", "600", "gray", "", "", "Left", "0", "False"}},
        {"media type when bit 1 and slot Manual in any case",
         "KVModelMethod=3;MediaType=Thick;InputSlot=manual;",
         {"A4", "portrait", "600", "gray", "Thick", "", "Left", "0", "False"}},
        {"media type needs Auto or Manual slot",
         "KVModelMethod=1;MediaType=Thick;InputSlot=Tray1;",
         {"A4", "portrait", "600", "gray", "", "", "Left", "0", "False"}},
        {"media type needs bit 1",
         "KVModelMethod=2;MediaType=Thick;InputSlot=Auto;KVTonerSaving=On;",
         {"A4", "portrait", "600", "gray", "", "On", "Left", "0", "False"}},
        {"toner save needs bit 2",
         "KVModelMethod=1;KVTonerSaving=On;",
         {"A4", "portrait", "600", "gray", "", "", "Left", "0", "False"}},
        {"shift above default maximum",
         "KVBindEdgeShift=45;",
         {"A4", "portrait", "600", "gray", "", "", "Left", "30", "False"}},
        {"negative shift",
         "KVBindEdgeShift=-5;",
         {"A4", "portrait", "600", "gray", "", "", "Left", "0", "False"}},
        {"shift within maximum keeps its text",
         "KVBindEdgeShift= 12mm;",
         {"A4", "portrait", "600", "gray", "", "", "Left", "12mm", "False"}},
        {"maximum from KVMaxGutter",
         "KVBindEdgeShift=45;KVMaxGutter=40;",
         {"A4", "portrait", "600", "gray", "", "", "Left", "40", "False"}},
        {"an empty stored value is kept, not defaulted",
         "PageSize=",
         {"", "portrait", "600", "gray", "", "", "Left", "0", "False"}},
    };
    for (const auto& c : cases) {
        kvpkAttrList list;
        kvpkAttrParse(list, c.attrs);
        // No row expects "old", so the derivation must write all nine fields, even those that end
        // up empty.
        kvpkPageInfo info = prefilled();
        kvpk_derive_page_info(list.get(), info);
        EXPECT_EQ(fields(info), c.expected) << c.name;
    }
}

TEST(PageInfoDerive, CutsLongValues) {
    kvpkAttrList list;
    // Stores the value directly instead of parsing it from a text; seven of its 70 characters must
    // go.
    kvpkAttrSet(list, "PageSize", k70);
    kvpkPageInfo info = prefilled();
    kvpk_derive_page_info(list.get(), info);
    EXPECT_EQ(info.page_name, k63);
}

}  // namespace
