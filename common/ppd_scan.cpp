// SPDX-License-Identifier: Apache-2.0
// PPD keyword scanner. Every loop walks a NUL-terminated text and stops at its
// end; the fixed field sizes bound every copy.
#include "ppd_scan.h"

#include <cstdio>
#include <cstring>
#include <memory>

namespace {

constexpr int kFieldMax = kPpdFieldSize - 1;
constexpr size_t kPairTextMax = kPpdPairTextSize - 2;  // 4094 characters
constexpr char kCommentPrefix[] = "*%KVUIValue:";
constexpr size_t kCommentPrefixLen = sizeof(kCommentPrefix) - 1;

bool is_blank(char c) {
    return c == ' ' || c == '\t';
}
bool is_line_end(char c) {
    return c == '\0' || c == '\r' || c == '\n';
}

// Comment form "*%KVUIValue: keyword(value)"; returns the keyword characters kept.
int parse_comment_form(const char* line, char* keyword, char* value) {
    const char* p = line + kCommentPrefixLen;
    int kept = 0;
    while (!is_line_end(*p)) {
        if (is_blank(*p)) ++p;  // one blank per step: a second blank is kept
        if (*p == '*') ++p;
        if (is_line_end(*p)) return kept;
        if (*p == '(') {
            ++p;
            for (int n = 0; n < kFieldMax && *p != ')' && !is_line_end(*p); ++n) value[n] = *p++;
            return kept;
        }
        if (kept == kFieldMax) return kept;
        keyword[kept++] = *p++;
    }
    return kept;
}

// Ordinary form "*Keyword: value"; returns the keyword characters kept.
int parse_ordinary_form(const char* line, char* keyword, char* value) {
    const char* p = line + 1;
    int kept = 0;
    while (kept < kFieldMax) {
        if (*p == '*') ++p;
        const char c = *p;
        if (is_line_end(c) || is_blank(c) || c == ':') break;
        keyword[kept++] = c;
        ++p;
    }
    if (kept == 0) return 0;
    // The value starts right after as many characters as the keyword kept; every
    // one of them was passed over above, so this stays inside the text.
    ppd_extract_value(line + kept + 1, value, kPpdFieldSize);
    return kept;
}

// Appends "keyword=value;" when the text stays within its 4094 characters.
void append_pair(char* pair_text, const char* keyword, const char* value) {
    const size_t have = strnlen(pair_text, kPpdPairTextSize);
    const size_t klen = std::strlen(keyword);
    const size_t vlen = std::strlen(value);
    if (have + klen + vlen > kPairTextMax - 2) return;
    char* out = pair_text + have;
    std::memcpy(out, keyword, klen);
    out += klen;
    *out++ = '=';
    std::memcpy(out, value, vlen);
    out += vlen;
    *out++ = ';';
    *out = '\0';
}

// Index of the first table entry equal to `keyword`, or -1.
int find_keyword(const char* const* table, int table_len, const char* keyword) {
    if (table == nullptr) return -1;
    for (int i = 0; i < table_len; ++i) {
        if (table[i] != nullptr && std::strcmp(table[i], keyword) == 0) return i;
    }
    return -1;
}

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

}  // namespace

int ppd_extract_value(const char* text, char* out, int out_size) {
    if (out == nullptr || out_size < 1) return 0;
    out[0] = '\0';
    if (text == nullptr) return 1;
    const char* p = text;
    while (is_blank(*p)) ++p;
    if (*p == ':') {
        while (*p == ':') ++p;
        while (is_blank(*p)) ++p;
    }
    while (*p == '"') ++p;
    if (is_line_end(*p) || out_size < 2) return 1;
    int n = 0;
    while (n < out_size - 1 && *p != '"' && !is_line_end(*p)) out[n++] = *p++;
    out[n] = '\0';
    return n + 1;
}

int ppd_parse_line(const char* line, char* keyword, char* value) {
    if (keyword == nullptr || value == nullptr) return 0;
    std::memset(keyword, 0, kPpdFieldSize);
    std::memset(value, 0, kPpdFieldSize);
    if (line == nullptr || line[0] != '*') return 0;
    if (std::strncmp(line, kCommentPrefix, kCommentPrefixLen) == 0) {
        return parse_comment_form(line, keyword, value);
    }
    return parse_ordinary_form(line, keyword, value);
}

int ppd_scan_keywords(const char* path, const char* const* table, int table_len, char* pair_text) {
    if (path == nullptr || pair_text == nullptr) return -1;
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path, "r"));
    if (!file) return -1;
    char line[kPpdLineSize];
    char keyword[kPpdFieldSize];
    char value[kPpdFieldSize];
    int matches = 0;
    while (std::fgets(line, sizeof line, file.get()) != nullptr) {
        if (line[0] != '*') continue;
        if (ppd_parse_line(line, keyword, value) == 0 || value[0] == '\0') continue;
        if (find_keyword(table, table_len, keyword) < 0) continue;
        append_pair(pair_text, keyword, value);
        ++matches;
    }
    return matches;
}
