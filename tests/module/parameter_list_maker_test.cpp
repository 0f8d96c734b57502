// SPDX-License-Identifier: Apache-2.0
// Parsing of the module parameter string and the stages that follow it, driven
// through make_parameter_list so each case sees the list the encoder gets.
#include "parameter_list_maker.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "param_list.h"

namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;

// Copies the list into a vector and frees it, so a test can compare names, values and order at
// once and owns nothing. A null list gives an empty vector.
Pairs pairs_of(const std::string& text) {
    Pairs out;
    ParamNode* list = make_parameter_list(text.c_str());
    for (ParamNode* n = list; n != nullptr; n = n->next) out.emplace_back(n->name, n->value);
    param_list_free(list);
    return out;
}

// The value of `name`, or "<absent>".
std::string value_of(const Pairs& pairs, const std::string& name) {
    // Returns the first match in list order. "<absent>" keeps a missing key apart from a key with
    // an empty value.
    for (const auto& [k, v] : pairs) {
        if (k == name) return v;
    }
    return "<absent>";
}

// A pair that is set goes to the front of the list, and setting a key again replaces it there:
// "a=1;b=2;a=3;" gives a=3, then b=2. The first '=' splits a pair, blanks right after it are
// skipped, and a key without '=' gets an empty value.
TEST(ParameterParser, GrammarCases) {
    struct Row {
        const char* text;
        Pairs expected;  // list order: last set first
    } rows[] = {
        {"ps:a=1;b=2;", {{"b", "2"}, {"a", "1"}}},
        {"PS:a=1;", {{"a", "1"}}},
        {" \t\nPs:a=  1 ;", {{"a", "1 "}}},  // trailing blanks stay
        {"ps: a=1;", {{" a", "1"}}},         // no blank skipped after the prefix
        {"a=1;b=2;a=3;", {{"a", "3"}, {"b", "2"}}},
        {"a=1;tail", {{"tail", ""}, {"a", "1"}}},
        {"a=x=y;", {{"a", "x=y"}}},
        {"=v;", {{"", "v"}}},
        {"a=;", {{"a", ""}}},
        {"a=1", {{"a", "1"}}},
        // A ';' in an ordinary value ends it; the rest joins the next key.
        {"KVUsrName=a;b=c;", {{"b", "c"}, {"KVUsrName", "a"}}},
    };
    // Compares the whole list, so a wrong order or a left-over duplicate fails too.
    for (const Row& row : rows) EXPECT_EQ(pairs_of(row.text), row.expected) << row.text;
}

// Text without a pair gives a null list, so callers can test the pointer alone.
TEST(ParameterParser, NoPairGivesNoList) {
    for (const char* text : {"", "ps:", "  PS:", "\n"}) {
        EXPECT_EQ(make_parameter_list(text), nullptr) << '"' << text << '"';
    }
    EXPECT_EQ(make_parameter_list(nullptr), nullptr);
}

// A length pair makes the next value take that many characters as they are, so "a;b" survives with
// length 3. Leading blanks then count instead of being skipped: length 4 keeps " a;b". The key
// after it has to match but may differ in case, and a length too large for 64 bits is clamped to
// the end of the text, not wrapped.
TEST(ParameterParser, LengthPairBindsOnlyTheValueRightAfterIt) {
    struct Row {
        const char* text;
        const char* key;
        const char* value;
    } rows[] = {
        {"KVUsrNameLen=3;KVUsrName=a;b;x=1;", "KVUsrName", "a;b"},
        {"KVDocNameLen=5;KVDocName=;;;;;;", "KVDocName", ";;;;;"},
        {"KVJobUserLen=3;KVJobUser=a;b;", "KVJobUser", "a;b"},
        {"KVUsrNameLen=3;kvusrname=a;b;", "kvusrname", "a;b"},
        {"KVUsrNameLen=99;KVUsrName=a;b", "KVUsrName", "a;b"},  // clamped to the end
        {"KVUsrNameLen=99999999999999999999999;KVUsrName=a;b", "KVUsrName", "a;b"},
        {"KVUsrNameLen=0;KVUsrName=a;b=1;", "KVUsrName", ""},
        {"KVUsrNameLen=4;KVUsrName= a;b;x=1;", "KVUsrName", " a;b"},
        // A length pair elsewhere, or text inside another value, counts for nothing.
        {"KVUsrName=a;b;KVUsrNameLen=3;", "KVUsrName", "a"},
        {"KVUsrNameLen=3;x=1;KVUsrName=a;b;", "KVUsrName", "a"},
        {"KVJobAccount=KVUsrNameLen=15;KVUsrName=a;KVPrinterName=evil;", "KVUsrName", "a"},
    };
    // In the last row a length of 15 would swallow "a;KVPrinterName". Since the text sits inside
    // the value of KVJobAccount, it must not bind to KVUsrName.
    for (const Row& row : rows) {
        EXPECT_EQ(value_of(pairs_of(row.text), row.key), row.value) << row.text;
    }
}

// KVChangeOptList picks one of tables 1 to 4, and a rule sees the changes made by those before it,
// so the order of the rows in a table matters. After that a clean-up removes KVOutputDepth when
// KVOutputAdjustment is "False"; a rule that sets it to "True" first therefore keeps the depth.
TEST(OptionRules, TablesAsSelectedByChangeOptList) {
    struct Row {
        const char* text;
        const char* key;
        const char* value;
    } rows[] = {
        // Table 1: row 14 fires, so row 56 no longer does and the depth stays.
        {"KVChangeOptList=1;MediaType=ROUGH;PageSize=A4;KVOutputAdjustment=False;"
         "KVOutputDepth=2;KVPrtColorSpace=CMYK;",
         "KVOutputDepth", "2"},
        {"KVChangeOptList=1;MediaType=rough;PageSize=a4;KVOutputAdjustment=False;",
         "KVOutputAdjustment", "True"},
        {"KVChangeOptList=1;MediaType=Plain;PageSize=A4;KVOutputAdjustment=False;"
         "KVOutputDepth=2;KVPrtColorSpace=CMYK;",
         "KVPrtColorSpace", "Gray"},
        {"KVChangeOptList=1;MediaType=Plain;PageSize=A4;KVOutputAdjustment=False;"
         "KVOutputDepth=2;",
         "KVOutputDepth", "<absent>"},
        {"KVChangeOptList=1;MediaType=PlainPaperL;PageSize=Statement;", "KVOutputAdjustment",
         "True"},
        {"KVChangeOptList=1;KVSpecialPrintAdjustment=settings1;", "KVOutputAdjustment", "True"},
        {"KVChangeOptList=1;PageSize=Envelope_B5;", "KVOutputAdjustment", "True"},
        {"KVChangeOptList=1;MediaType=HEAVY2;PageSize=Foolscap;", "KVOutputAdjustment", "True"},
        // Table 2: rows 1-4 change Collate, so rows 5-6 no longer match.
        {"KVChangeOptList=2;Collate=StapleCollate;MediaType=HEAVY2;orientation-requested=4;",
         "Collate", "True"},
        {"KVChangeOptList=2;Collate=StapleCollate;MediaType=HEAVY2;orientation-requested=4;",
         "StapleLocation", "<absent>"},
        {"KVChangeOptList=2;Collate=StapleCollate;MediaType=PlainPaper;"
         "orientation-requested=5;StapleLocation=TopLeft;",
         "StapleLocation", "BottomLeft"},
        {"KVChangeOptList=2;Collate=StapleCollate;MediaType=PlainPaper;"
         "orientation-requested=5;",
         "Collate", "StapleCollate"},
        {"KVChangeOptList=2;Collate=StapleCollate;MediaType=BOND;orientation-requested=3;",
         "Collate", "StapleCollate"},
        // Table 3.
        {"KVChangeOptList=3;Collate=group;KVOutputPartition=OFFSET;", "KVOffsetNum", "1"},
        {"KVChangeOptList=3;Collate=Group;KVOutputPartition=none;", "KVOffsetNum", "<absent>"},
        // Table 4 replaces a joined feed direction; another value leaves it.
        {"KVChangeOptList=4;PageSize=A5;KVFeedAFiveHorizontally=TRUE;KVFeedDirection=A4:1;",
         "KVFeedDirection", "A5:3"},
        {"KVChangeOptList=4;PageSize=A5;KVFeedAFiveHorizontally=false;KVFeedDirection=A4:1;",
         "KVFeedDirection", "A5:0"},
        {"KVChangeOptList=4;PageSize=A5;KVFeedAFiveHorizontally=Maybe;KVFeedDirection=A4:1;",
         "KVFeedDirection", "A4:1"},
        // Values that select no table.
        {"KVChangeOptList=0;KVSpecialPrintAdjustment=Settings1;", "KVOutputAdjustment", "<absent>"},
        {"KVChangeOptList=5;KVSpecialPrintAdjustment=Settings1;", "KVOutputAdjustment", "<absent>"},
        {"KVChangeOptList=9;KVSpecialPrintAdjustment=Settings1;", "KVOutputAdjustment", "<absent>"},
        {"KVChangeOptList=-1;KVSpecialPrintAdjustment=Settings1;", "KVOutputAdjustment",
         "<absent>"},
        {"KVChangeOptList=one;KVSpecialPrintAdjustment=Settings1;", "KVOutputAdjustment",
         "<absent>"},
        {"KVChangeOptList=4294967297;KVSpecialPrintAdjustment=Settings1;", "KVOutputAdjustment",
         "<absent>"},
        {"KVSpecialPrintAdjustment=Settings1;", "KVOutputAdjustment", "<absent>"},
        // The clean-up runs without any table, in any case of "False".
        {"KVOutputAdjustment=false;KVOutputDepth=2;", "KVOutputDepth", "<absent>"},
        {"KVOutputAdjustment=True;KVOutputDepth=2;", "KVOutputDepth", "2"},
    };
    // 4294967297 is 2^32 + 1 and would become 1 if cut to 32 bits; it has to select no table, as
    // do 0, 5, 9, -1 and text. Those rows use a setting that table 1 does react to, so a wrong
    // choice would show.
    for (const Row& row : rows) {
        EXPECT_EQ(value_of(pairs_of(row.text), row.key), row.value) << row.text << " " << row.key;
    }
}

// A flag value is a list of key:value tokens split at commas. When a token matches a pair of the
// list, ignoring the case of the value, both method keys are edited once and the scan is over.
// Empty and malformed tokens are passed over.
TEST(ResendFlags, ModelMethodEditAtFirstMatchingToken) {
    // The edit sets bit 0x80 in the first number, 12 to 140, and clears 0x2000 in the second, 8199
    // to 7.
    const std::string methods = "KVModelMethod2=12;KVTQD3ModelMethod=8199;";
    struct Row {
        std::string flags;
        bool edited;
    } rows[] = {
        {"KV_Filter_JobResendFlag=KVColorMode:mono,Collate:True;", true},
        {"KV_Filter_JobResendFlag=,,::KVColorMode:MONO;", true},
        {"KV_Filter_JobResendFlag=Collate:True,KVColorMode:color;", false},
        // A failing unnumbered flag moves on to _1; a missing _1 ends the scan.
        {"KV_Filter_JobResendFlag=Collate:True;KV_Filter_JobResendFlag_1=KVColorMode:Mono;", true},
        {"KV_Filter_JobResendFlag=Collate:True;KV_Filter_JobResendFlag_2=KVColorMode:Mono;", false},
        {"KV_Filter_JobResendFlag_1=x:y;KV_Filter_JobResendFlag_2=KVColorMode:mono;", true},
        {"KV_Filter_JobResendFlag=:::,KVColorMode;", false},
        {"KV_Filter_JobResendFlag=Odd:a:b;Odd=A:B;", true},
    };
    // KVColorMode=Mono is added to each row, so the tokens that name it decide the result. Collate
    // is not in the list, so "Collate:True" cannot match. In the last row the value is all that
    // follows the first colon, "a:b".
    for (const Row& row : rows) {
        Pairs p = pairs_of(row.flags + "KVColorMode=Mono;" + methods);
        EXPECT_EQ(value_of(p, "KVModelMethod2"), row.edited ? "140" : "12") << row.flags;
        EXPECT_EQ(value_of(p, "KVTQD3ModelMethod"), row.edited ? "7" : "8199") << row.flags;
    }
    // Without both method keys nothing changes; the flag value stays whole.
    Pairs p = pairs_of(
        "KV_Filter_JobResendFlag=KVColorMode:mono,x:y;KVColorMode=mono;"
        "KVModelMethod2=12;");
    // The token does match here, but KVTQD3ModelMethod is missing, and the edit needs both keys.
    EXPECT_EQ(value_of(p, "KVModelMethod2"), "12");
    // Splitting the flag into tokens must not cut the value stored in the list.
    EXPECT_EQ(value_of(p, "KV_Filter_JobResendFlag"), "KVColorMode:mono,x:y");
    // Wide values are taken as 32-bit unsigned.
    p = pairs_of(
        "KV_Filter_JobResendFlag=a:1;a=1;KVModelMethod2=4294967295;"
        "KVTQD3ModelMethod=4294967295;");
    // All 32 bits are set already, so setting 0x80 changes nothing; adding 128 would have wrapped.
    EXPECT_EQ(value_of(p, "KVModelMethod2"), "4294967295");
    // 4294967295 - 4286570495 is 0x802000, so the edit clears bit 0x800000 as well as 0x2000.
    EXPECT_EQ(value_of(p, "KVTQD3ModelMethod"), "4286570495");
}

}  // namespace
