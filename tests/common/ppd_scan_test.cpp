// SPDX-License-Identifier: Apache-2.0
// PPD keyword scanner: line grammar of both line forms, value extraction,
// the 1024-byte line chunks and the bounded pair text, on small PPD texts
// written into temporary files.
#include "ppd_scan.h"

#include <gtest/gtest.h>

#include <unistd.h>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

// Runs the scanner on whole files and its two helpers on single strings. For a file, scan writes
// the text to a TempPpd, has ppd_scan_keywords look for the keywords of kTable, and returns the
// count with the "keyword=value;" pairs that were appended. The count covers matches with a value
// even when their pair no longer fits the text, so the two results are checked separately.
// ppd_parse_line and ppd_extract_value are then called directly for the cut lengths and return
// values that a scan does not show.
const char* const kTable[] = {"KVColorMode", "KVPaper", "B"};
constexpr int kTableLen = 3;

// A PPD text in a temporary file, removed again at scope end.
class TempPpd {
  public:
    explicit TempPpd(const std::string& text) {
        // The process id keeps test processes running side by side apart, and the counter keeps
        // files within one process apart.
        path_ = std::filesystem::temp_directory_path() /
                ("common_ppd_scan_" + std::to_string(getpid()) + "_" + std::to_string(counter_++));
        // The unnamed stream is destroyed at the end of this statement, so the text is flushed and
        // the file closed before a scan opens it.
        std::ofstream(path_, std::ios::binary) << text;
    }
    ~TempPpd() { std::filesystem::remove(path_); }
    const char* path() const { return path_.c_str(); }

  private:
    static inline int counter_ = 0;
    std::filesystem::path path_;
};

struct ScanResult {
    int count;
    std::string pairs;
};

ScanResult scan(const std::string& text, const std::string& initial = "") {
    TempPpd ppd(text);
    char pairs[kPpdPairTextSize] = {};
    // The buffer starts zeroed and its last byte is not copied over, so the text stays terminated.
    // The scan appends behind this text, and the return below cuts it off again; substr would
    // throw if the scan left the text shorter than initial.
    initial.copy(pairs, sizeof pairs - 1);
    const int count = ppd_scan_keywords(ppd.path(), kTable, kTableLen, pairs);
    return {count, std::string(pairs).substr(initial.size())};
}

TEST(PpdScan, LineForms) {
    struct Case {
        const char* name;
        std::string text;
        int count;
        std::string pairs;
    };
    // Together with the terminating NUL these fill one 1024-byte chunk, so the keyword after them
    // is read as the start of a new line.
    const std::string long_prefix(1023, '%');
    // A match with an empty value is not counted. In the plain form the value is looked for at one
    // star plus the length of the stored keyword: "**KVColorMode: X" stores 11 characters without
    // the stars, so the search starts at index 12, on the final "e", and gives "e: X". The NUL
    // case passes its length of 16, since the string would otherwise end at the NUL.
    const Case cases[] = {
        {"quoted value", "*KVColorMode: \"Color\"\n", 1, "KVColorMode=Color;"},
        {"no blank after colon", "*KVColorMode:\"Color\"\n", 1, "KVColorMode=Color;"},
        {"several colons", "*KVColorMode:::  \"Color\"\n", 1, "KVColorMode=Color;"},
        {"second colon after blanks is value", "*KVColorMode: : x\n", 1, "KVColorMode=: x;"},
        {"empty quotes", "*KVColorMode: \"\"\n", 0, ""},
        {"nothing before line end", "*KVColorMode:\n", 0, ""},
        {"unquoted keeps trailing blanks", "*KVColorMode: Color  \n", 1, "KVColorMode=Color  ;"},
        {"cut at inner quote", "*KVColorMode: Co\"lor\n", 1, "KVColorMode=Co;"},
        {"CRLF line end", "*KVColorMode: Color\r\n", 1, "KVColorMode=Color;"},
        {"quoted value cut at line end", "*KVColorMode: \"Col\nor\"\n", 1, "KVColorMode=Col;"},
        {"no final newline", "*KVPaper: A4", 1, "KVPaper=A4;"},
        {"translation string", "*KVColorMode/Colour: \"Color\"\n", 0, ""},
        {"unknown keyword", "*Other: \"x\"\n", 0, ""},
        {"not starting with star", "  *KVColorMode: \"Color\"\n", 0, ""},
        {"repeated keyword", "*KVPaper: a\n*B: 1\n*KVPaper: b\n", 3, "KVPaper=a;B=1;KVPaper=b;"},
        {"star inside keyword shifts value start", "**KVColorMode: X\n", 1, "KVColorMode=e: X;"},
        {"binary bytes in value", "*KVPaper: \x01\xff\n", 1, "KVPaper=\x01\xff;"},
        {"NUL ends the line", std::string("*KVPaper: ab\0cd\n", 16), 1, "KVPaper=ab;"},
        {"comment form", "*%KVUIValue: KVColorMode(Mono)\n", 1, "KVColorMode=Mono;"},
        {"comment form without ')'", "*%KVUIValue: KVColorMode(Mono\n", 1, "KVColorMode=Mono;"},
        {"comment form without '('", "*%KVUIValue: KVColorMode Mono\n", 0, ""},
        {"comment form no blank", "*%KVUIValue:KVColorMode(Mono)\n", 1, "KVColorMode=Mono;"},
        {"comment form star dropped", "*%KVUIValue: *KVColorMode(Mono)\n", 1, "KVColorMode=Mono;"},
        {"comment form single inner blank dropped", "*%KVUIValue: KV Color\tMode(M)\n", 1,
         "KVColorMode=M;"},
        {"comment form two blanks keep one", "*%KVUIValue:  KVColorMode(Mono)\n", 0, ""},
        {"comment form empty value", "*%KVUIValue: KVColorMode()\n", 0, ""},
        {"chunk after 1023 characters is a line", long_prefix + "*KVPaper: A3\n", 1, "KVPaper=A3;"},
        {"empty file", "", 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ScanResult r = scan(c.text);
        EXPECT_EQ(r.count, c.count);
        EXPECT_EQ(r.pairs, c.pairs);
    }
}

TEST(PpdScan, MissingFileLeavesTextAlone) {
    char pairs[kPpdPairTextSize] = "KVPaper=A4;";
    // A file that cannot be opened gives -1, unlike an empty one, which gives 0.
    EXPECT_EQ(ppd_scan_keywords("/nonexistent/dir/x.ppd", kTable, kTableLen, pairs), -1);
    EXPECT_STREQ(pairs, "KVPaper=A4;");
}

TEST(PpdScan, PairTextLimit) {
    // "B=v;" adds 4 characters: from 4090 the text reaches 4094, the most allowed.
    const ScanResult fits = scan("*B: v\n", std::string(4090, 'x'));
    EXPECT_EQ(fits.count, 1);
    EXPECT_EQ(fits.pairs, "B=v;");

    // From 4091 a pair of 4 would reach 4095, one over the limit, so both are counted and neither
    // is stored.
    const ScanResult full = scan("*B: v\n*B: w\n", std::string(4091, 'x'));
    EXPECT_EQ(full.count, 2);
    EXPECT_EQ(full.pairs, "");

    // A dropped pair does not stop a later, shorter one.
    const ScanResult later =
        scan("*KVPaper: " + std::string(10, 'p') + "\n*B: v\n", std::string(4085, 'x'));
    // The first pair has 8 + 10 + 1 = 19 characters and would take 4085 to 4104, so it is dropped
    // whole; the second ends at 4089.
    EXPECT_EQ(later.count, 2);
    EXPECT_EQ(later.pairs, "B=v;");

    // Many long pairs never overflow the buffer.
    std::string many;
    for (int i = 0; i < 40; ++i) many += "*KVPaper: " + std::string(200, 'a' + i % 26) + "\n";
    const ScanResult r = scan(many);
    // Only 19 pairs of 209 characters, 3971 in total, fit into 4094, yet the count goes on to 40.
    EXPECT_EQ(r.count, 40);
    EXPECT_LE(r.pairs.size(), 4094u);
    EXPECT_EQ(r.pairs.size() % 209, 0u);  // whole pairs of "KVPaper=" + 200 + ";"
}

TEST(PpdScan, LongValueIsCut) {
    const ScanResult r = scan("*KVPaper: " + std::string(300, 'v') + "\n");
    EXPECT_EQ(r.count, 1);
    EXPECT_EQ(r.pairs, "KVPaper=" + std::string(255, 'v') + ";");
}

TEST(PpdParseLine, LongKeywordIsCutAndValueStartsInsideIt) {
    const std::string line = "*" + std::string(300, 'K') + ": v";
    char keyword[kPpdFieldSize];
    char value[kPpdFieldSize];
    // The value begins at the 257th character, inside the rest of the keyword.
    EXPECT_EQ(ppd_parse_line(line.c_str(), keyword, value), 255);
    // The star and 255 of the 300 letters come before the value, which leaves 45 letters and the
    // ": v" for it.
    EXPECT_EQ(std::string(keyword), std::string(255, 'K'));
    EXPECT_EQ(std::string(value), std::string(45, 'K') + ": v");
}

TEST(PpdParseLine, ClearsBuffersAndRejectsNonKeywordLines) {
    char keyword[kPpdFieldSize];
    char value[kPpdFieldSize];
    struct Case {
        const char* line;
        const char* value;
    };
    // A result of 0 means an empty keyword, not an empty value: "*%KVUIValue:(v)" has no keyword
    // but still gives "v".
    for (const Case& c :
         {Case{"*", ""}, Case{"*:x", ""}, Case{"* x", ""}, Case{"**", ""}, Case{"plain", ""},
          Case{"*%KVUIValue:", ""}, Case{"*%KVUIValue:(v)", "v"}}) {
        SCOPED_TRACE(c.line);
        // Old content in both buffers shows whether the call clears them, up to the last byte of
        // keyword, even for a line it rejects.
        std::fill(std::begin(keyword), std::end(keyword), 'z');
        std::fill(std::begin(value), std::end(value), 'z');
        EXPECT_EQ(ppd_parse_line(c.line, keyword, value), 0);
        EXPECT_EQ(keyword[0], '\0');
        EXPECT_EQ(keyword[kPpdFieldSize - 1], '\0');
        EXPECT_STREQ(value, c.value);
    }
    // A comment-form keyword of 255 characters stops before its value.
    const std::string lng = "*%KVUIValue:" + std::string(260, 'k') + "(v)";
    // Unlike in the plain form, the five letters left over do not become the value, and the "(v)"
    // behind them is not reached.
    EXPECT_EQ(ppd_parse_line(lng.c_str(), keyword, value), 255);
    EXPECT_EQ(value[0], '\0');
}

TEST(PpdExtractValue, Cases) {
    struct Case {
        const char* text;
        int out_size;
        const char* want;
        int result;
    };
    // The result is the stored length plus one for the NUL, so an empty value or null text gives
    // 1. Leading blanks, then colons, blanks and quotes are skipped in that order, which is why
    // the second colon of ": : x" belongs to the value. out_size includes the NUL: "abcdef" with 4
    // keeps "abc".
    const Case cases[] = {
        {"  ::: \"abc\" tail", 256, "abc", 4},
        {"\t\tval  ", 256, "val  ", 6},
        {": : x", 256, ": x", 4},
        {"\"\"\"x\"", 256, "x", 2},
        {"", 256, "", 1},
        {"\"\"", 256, "", 1},
        {"x\r\ny", 256, "x", 2},
        {"abc", 1, "", 1},
        {"abcdef", 4, "abc", 4},
        {nullptr, 8, "", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text ? c.text : "(null)");
        char out[256];
        std::fill(std::begin(out), std::end(out), 'z');
        EXPECT_EQ(ppd_extract_value(c.text, out, c.out_size), c.result);
        EXPECT_STREQ(out, c.want);
    }
    const std::string v300(300, 'v');
    char out[256];
    EXPECT_EQ(ppd_extract_value(v300.c_str(), out, sizeof out), 256);
    EXPECT_EQ(std::string(out), std::string(255, 'v'));
}

}  // namespace
