// SPDX-License-Identifier: Apache-2.0
#include "option_rule_tables.h"

// Rows are applied in table order, each against the list as the rows before
// it left it, so the order below is part of the behaviour.

namespace {

// This table has no rules, only the all-null row that closes each table here. The row is needed
// because option_rule_tables stores plain pointers, which carry no length. Keeping an empty table
// gives index 0 a valid pointer and leaves the other tables at their own indexes.
constexpr OptionRule kTable0[] = {
    {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
};

// A row reads as up to three name and value conditions followed by the name and value to set; null
// pairs are unused conditions. ROUGH, HEAVY1 and HEAVY2 each repeat the same twelve page sizes,
// and PlainPaper and PlainPaperL the same four, so a size added for one medium does not reach the
// others. The KVOutputAdjustment "False" row must stay last: with "False" and PageSize "Postcard",
// the earlier row sets "True" first, and KVPrtColorSpace is not set to "Gray". Placed first, it
// would see the "False" and set "Gray".
constexpr OptionRule kTable1[] = {
    {"KVSpecialPrintAdjustment", "Settings1", nullptr, nullptr, nullptr, nullptr,
     "KVOutputAdjustment", "True"},
    {"PageSize", "Postcard", nullptr, nullptr, nullptr, nullptr, "KVOutputAdjustment", "True"},
    {"PageSize", "dbl_postcard", nullptr, nullptr, nullptr, nullptr, "KVOutputAdjustment", "True"},
    {"PageSize", "4x_postcard", nullptr, nullptr, nullptr, nullptr, "KVOutputAdjustment", "True"},
    {"PageSize", "Monarch", nullptr, nullptr, nullptr, nullptr, "KVOutputAdjustment", "True"},
    {"PageSize", "Com10", nullptr, nullptr, nullptr, nullptr, "KVOutputAdjustment", "True"},
    {"PageSize", "dl_envelope", nullptr, nullptr, nullptr, nullptr, "KVOutputAdjustment", "True"},
    {"PageSize", "Envelope_C5", nullptr, nullptr, nullptr, nullptr, "KVOutputAdjustment", "True"},
    {"PageSize", "Envelope_B5", nullptr, nullptr, nullptr, nullptr, "KVOutputAdjustment", "True"},
    {"MediaType", "LABELS", nullptr, nullptr, nullptr, nullptr, "KVOutputAdjustment", "True"},
    {"MediaType", "ENVELOPE", nullptr, nullptr, nullptr, nullptr, "KVOutputAdjustment", "True"},
    {"MediaType", "ROUGH", "PageSize", "Letter", nullptr, nullptr, "KVOutputAdjustment", "True"},
    {"MediaType", "ROUGH", "PageSize", "Legal", nullptr, nullptr, "KVOutputAdjustment", "True"},
    {"MediaType", "ROUGH", "PageSize", "A4", nullptr, nullptr, "KVOutputAdjustment", "True"},
    {"MediaType", "ROUGH", "PageSize", "jenv_you_chou3", nullptr, nullptr, "KVOutputAdjustment",
     "True"},
    {"MediaType", "ROUGH", "PageSize", "jenv_chou3", nullptr, nullptr, "KVOutputAdjustment",
     "True"},
    {"MediaType", "ROUGH", "PageSize", "Monarch", nullptr, nullptr, "KVOutputAdjustment", "True"},
    {"MediaType", "ROUGH", "PageSize", "Com10", nullptr, nullptr, "KVOutputAdjustment", "True"},
    {"MediaType", "ROUGH", "PageSize", "dl_envelope", nullptr, nullptr, "KVOutputAdjustment",
     "True"},
    {"MediaType", "ROUGH", "PageSize", "Envelope_C5", nullptr, nullptr, "KVOutputAdjustment",
     "True"},
    {"MediaType", "ROUGH", "PageSize", "Envelope_B5", nullptr, nullptr, "KVOutputAdjustment",
     "True"},
    {"MediaType", "ROUGH", "PageSize", "16K", nullptr, nullptr, "KVOutputAdjustment", "True"},
    {"MediaType", "ROUGH", "PageSize", "Foolscap", nullptr, nullptr, "KVOutputAdjustment", "True"},
    {"MediaType", "HEAVY1", "PageSize", "Letter", nullptr, nullptr, "KVOutputAdjustment", "True"},
    {"MediaType", "HEAVY1", "PageSize", "Legal", nullptr, nullptr, "KVOutputAdjustment", "True"},
    {"MediaType", "HEAVY1", "PageSize", "A4", nullptr, nullptr, "KVOutputAdjustment", "True"},
    {"MediaType", "HEAVY1", "PageSize", "jenv_you_chou3", nullptr, nullptr, "KVOutputAdjustment",
     "True"},
    {"MediaType", "HEAVY1", "PageSize", "jenv_chou3", nullptr, nullptr, "KVOutputAdjustment",
     "True"},
    {"MediaType", "HEAVY1", "PageSize", "Monarch", nullptr, nullptr, "KVOutputAdjustment", "True"},
    {"MediaType", "HEAVY1", "PageSize", "Com10", nullptr, nullptr, "KVOutputAdjustment", "True"},
    {"MediaType", "HEAVY1", "PageSize", "dl_envelope", nullptr, nullptr, "KVOutputAdjustment",
     "True"},
    {"MediaType", "HEAVY1", "PageSize", "Envelope_C5", nullptr, nullptr, "KVOutputAdjustment",
     "True"},
    {"MediaType", "HEAVY1", "PageSize", "Envelope_B5", nullptr, nullptr, "KVOutputAdjustment",
     "True"},
    {"MediaType", "HEAVY1", "PageSize", "16K", nullptr, nullptr, "KVOutputAdjustment", "True"},
    {"MediaType", "HEAVY1", "PageSize", "Foolscap", nullptr, nullptr, "KVOutputAdjustment", "True"},
    {"MediaType", "HEAVY2", "PageSize", "Letter", nullptr, nullptr, "KVOutputAdjustment", "True"},
    {"MediaType", "HEAVY2", "PageSize", "Legal", nullptr, nullptr, "KVOutputAdjustment", "True"},
    {"MediaType", "HEAVY2", "PageSize", "A4", nullptr, nullptr, "KVOutputAdjustment", "True"},
    {"MediaType", "HEAVY2", "PageSize", "jenv_you_chou3", nullptr, nullptr, "KVOutputAdjustment",
     "True"},
    {"MediaType", "HEAVY2", "PageSize", "jenv_chou3", nullptr, nullptr, "KVOutputAdjustment",
     "True"},
    {"MediaType", "HEAVY2", "PageSize", "Monarch", nullptr, nullptr, "KVOutputAdjustment", "True"},
    {"MediaType", "HEAVY2", "PageSize", "Com10", nullptr, nullptr, "KVOutputAdjustment", "True"},
    {"MediaType", "HEAVY2", "PageSize", "dl_envelope", nullptr, nullptr, "KVOutputAdjustment",
     "True"},
    {"MediaType", "HEAVY2", "PageSize", "Envelope_C5", nullptr, nullptr, "KVOutputAdjustment",
     "True"},
    {"MediaType", "HEAVY2", "PageSize", "Envelope_B5", nullptr, nullptr, "KVOutputAdjustment",
     "True"},
    {"MediaType", "HEAVY2", "PageSize", "16K", nullptr, nullptr, "KVOutputAdjustment", "True"},
    {"MediaType", "HEAVY2", "PageSize", "Foolscap", nullptr, nullptr, "KVOutputAdjustment", "True"},
    {"MediaType", "PlainPaper", "PageSize", "A5", nullptr, nullptr, "KVOutputAdjustment", "True"},
    {"MediaType", "PlainPaper", "PageSize", "Executive", nullptr, nullptr, "KVOutputAdjustment",
     "True"},
    {"MediaType", "PlainPaper", "PageSize", "B5", nullptr, nullptr, "KVOutputAdjustment", "True"},
    {"MediaType", "PlainPaper", "PageSize", "Statement", nullptr, nullptr, "KVOutputAdjustment",
     "True"},
    {"MediaType", "PlainPaperL", "PageSize", "A5", nullptr, nullptr, "KVOutputAdjustment", "True"},
    {"MediaType", "PlainPaperL", "PageSize", "Executive", nullptr, nullptr, "KVOutputAdjustment",
     "True"},
    {"MediaType", "PlainPaperL", "PageSize", "B5", nullptr, nullptr, "KVOutputAdjustment", "True"},
    {"MediaType", "PlainPaperL", "PageSize", "Statement", nullptr, nullptr, "KVOutputAdjustment",
     "True"},
    {"KVOutputAdjustment", "False", nullptr, nullptr, nullptr, nullptr, "KVPrtColorSpace", "Gray"},
    {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
};

// The four media rows must come before the two StapleLocation rows, because they change the
// Collate value that those rows test. With StapleCollate, BOND and orientation 4, the third row
// sets Collate to "True", so the fifth no longer matches and StapleLocation is left alone. With a
// medium other than HEAVY2 or BOND, Collate keeps StapleCollate and the fifth row sets
// StapleLocation to "BottomLeft". Orientations other than 4 and 5 match no row here.
constexpr OptionRule kTable2[] = {
    {"Collate", "StapleCollate", "MediaType", "HEAVY2", "orientation-requested", "4", "Collate",
     "True"},
    {"Collate", "StapleCollate", "MediaType", "HEAVY2", "orientation-requested", "5", "Collate",
     "True"},
    {"Collate", "StapleCollate", "MediaType", "BOND", "orientation-requested", "4", "Collate",
     "True"},
    {"Collate", "StapleCollate", "MediaType", "BOND", "orientation-requested", "5", "Collate",
     "True"},
    {"Collate", "StapleCollate", "orientation-requested", "4", nullptr, nullptr, "StapleLocation",
     "BottomLeft"},
    {"Collate", "StapleCollate", "orientation-requested", "5", nullptr, nullptr, "StapleLocation",
     "BottomLeft"},
    {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
};

// Each row needs both a Collate value and KVOutputPartition "offset". The rows differ only in the
// Collate value and none of them sets a name that another tests, so their order does not matter. A
// plain Collate "True" has no row, so "offset" alone does not set KVOffsetNum.
constexpr OptionRule kTable3[] = {
    {"Collate", "StapleCollate", "KVOutputPartition", "offset", nullptr, nullptr, "KVOffsetNum",
     "1"},
    {"Collate", "StapleGroup", "KVOutputPartition", "offset", nullptr, nullptr, "KVOffsetNum", "1"},
    {"Collate", "Group", "KVOutputPartition", "offset", nullptr, nullptr, "KVOffsetNum", "1"},
    {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
};

// The two rows exclude each other through the value of KVFeedAFiveHorizontally. For A5, "True"
// gives "A5:3" and "False" gives "A5:0". If that option is absent, or the page size is not A5,
// neither row matches and KVFeedDirection stays as it was.
constexpr OptionRule kTable4[] = {
    {"PageSize", "A5", "KVFeedAFiveHorizontally", "True", nullptr, nullptr, "KVFeedDirection",
     "A5:3"},
    {"PageSize", "A5", "KVFeedAFiveHorizontally", "False", nullptr, nullptr, "KVFeedDirection",
     "A5:0"},
    {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
};

}  // namespace

// The tables above are local to this file, so other code reaches them through this array. The
// position is the table's index, so a new table belongs at the end, together with a larger
// kOptionRuleTableCount. Raising the count without adding a table would still compile but leave a
// null pointer in the last slot.
const OptionRule* const option_rule_tables[kOptionRuleTableCount] = {kTable0, kTable1, kTable2,
                                                                     kTable3, kTable4};
