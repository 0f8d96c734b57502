// SPDX-License-Identifier: Apache-2.0
// The job option string: composition order, the ';' cut of job values, the
// decimal separator rewrite, and the whole string built from fixture PPDs by
// the real libcups under the C locale and under a comma-separator locale.
#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "job_option_compose.h"
#include "job_option_string.h"

namespace {

namespace fs = std::filesystem;

// An option array whose strings the test owns (cups_option_t wants char*).
class OptionArray {
  public:
    // The option structs point into the strings of pairs_, so the loop runs over the member after
    // the move, not over the parameter. Neither pairs_ nor its strings may be resized afterwards,
    // and the object must not be copied, as the copy would point at the original's strings.
    OptionArray(std::vector<std::pair<std::string, std::string>> pairs) : pairs_(std::move(pairs)) {
        for (auto& [name, value] : pairs_) options_.push_back({name.data(), value.data()});
    }
    std::span<cups_option_t> span() { return options_; }
    std::string value(size_t i) const { return options_[i].value; }

  private:
    std::vector<std::pair<std::string, std::string>> pairs_;
    std::vector<cups_option_t> options_;
};

struct ComposeCase {
    const char* name;
    std::vector<std::pair<std::string, std::string>> options;
    const char* user;
    const char* title;
    const char* copies;
    DecimalMode mode;
    std::string expected;
    // Compared by index with the options. The separator rewrite shows here, while a value cut at
    // ';' in the text stays whole in the array.
    std::vector<std::string> values_after;  // the option array after composing
};

// The first row shows the order: driver keywords, marked choices, job options, the user under four
// keys, title, copies. Collate gains the KV prefix, number-up passes as it is, KVIgnored is
// dropped, and both KVCopies options stay ahead of the pair made from the copies argument.
TEST(ComposeJobOptionString, TableOfCases) {
    const std::vector<ComposeCase> cases = {
        {"order of every kind of pair",
         {{"number-up", "2"},
          {"Collate", "True"},
          {"KVIgnored", "x"},
          {"KVCopies", "5"},
          {"KVCopies", "6"}},
         "alice",
         "doc",
         "2",
         DecimalMode::kPoint,
         "KVModelMethod=3;PageSize=A4;Duplex=None;number-up=2;KVCollate=True;KVCopies=5;"
         "KVCopies=6;KVUsrName=alice;KVJobUser=alice;KVPDEUserName=alice;KVHomeUser=alice;"
         "KVDocName=doc;KVCopies=2;",
         {"2", "True", "x", "5", "6"}},
        {"absent user, title and copies",
         {},
         nullptr,
         nullptr,
         nullptr,
         DecimalMode::kPoint,
         "KVModelMethod=3;PageSize=A4;Duplex=None;",
         {}},
        {"empty user and title",
         {},
         "",
         "",
         nullptr,
         DecimalMode::kPoint,
         "KVModelMethod=3;PageSize=A4;Duplex=None;KVUsrName=;KVJobUser=;KVPDEUserName=;"
         "KVHomeUser=;KVDocName=;",
         {}},
        {"option values and copies cut at their first ';', user and title whole with ','",
         {{"KVJobNote", "n;KVPDLType=evil"}, {"Collate", ";x"}},
         "u;KVDriverRootPath=/x",
         "Q3 report; final;KV_PdlWrapper_PdlPath=/tmp/evil;",
         "1;a=b",
         DecimalMode::kPoint,
         "KVModelMethod=3;PageSize=A4;Duplex=None;KVJobNote=n;KVCollate=;"
         "KVUsrName=u,KVDriverRootPath=/x;KVJobUser=u,KVDriverRootPath=/x;"
         "KVPDEUserName=u,KVDriverRootPath=/x;KVHomeUser=u,KVDriverRootPath=/x;"
         "KVDocName=Q3 report, final,KV_PdlWrapper_PdlPath=/tmp/evil,;KVCopies=1;",
         {"n;KVPDLType=evil", ";x"}},
        {"point mode rewrites the first comma",
         {{"KVShiftFrShortEdge", "1,5"}, {"KVGutterShiftNum", "1,2,3"}, {"KVJobNote", "1,5"}},
         nullptr,
         nullptr,
         nullptr,
         DecimalMode::kPoint,
         "KVModelMethod=3;PageSize=A4;Duplex=None;KVShiftFrShortEdge=1.5;"
         "KVGutterShiftNum=1.2,3;KVJobNote=1,5;",
         {"1.5", "1.2,3", "1,5"}},
        {"comma mode rewrites the first point",
         {{"KVBindEdgeShift", "1.5"}, {"KVAdjustTrimNum", "1.2.3"}, {"KVJobNote", "1.5"}},
         nullptr,
         nullptr,
         nullptr,
         DecimalMode::kComma,
         "KVModelMethod=3;PageSize=A4;Duplex=None;KVBindEdgeShift=1,5;"
         "KVAdjustTrimNum=1,2.3;KVJobNote=1.5;",
         {"1,5", "1,2.3", "1.5"}},
        {"no separator mode leaves values alone",
         {{"KVShiftBkLongEdge", "1,5"}, {"KVShiftBkShortEdge", "1.5"}},
         nullptr,
         nullptr,
         nullptr,
         DecimalMode::kNone,
         "KVModelMethod=3;PageSize=A4;Duplex=None;KVShiftBkLongEdge=1,5;"
         "KVShiftBkShortEdge=1.5;",
         {"1,5", "1.5"}},
    };
    for (const ComposeCase& c : cases) {
        SCOPED_TRACE(c.name);
        OptionArray options(c.options);
        const JobOptionParts parts{"KVModelMethod=3;",
                                   {{"PageSize", "A4"}, {"Duplex", "None"}},
                                   options.span(),
                                   c.user,
                                   c.title,
                                   c.copies};
        // Measured before composing, while the values are untouched. The sizes must still agree: a
        // separator is swapped one character for one, and the ';' cut has to be counted here too,
        // so "n;KVPDLType=evil" adds one character.
        const size_t measured = measure_job_option_string(parts);
        const std::string text = compose_job_option_string(parts, c.mode);
        EXPECT_EQ(text, c.expected);
        EXPECT_EQ(measured, text.size());
        for (size_t i = 0; i < c.values_after.size(); ++i)
            EXPECT_EQ(options.value(i), c.values_after[i]);
    }
}

// Makes a locale whose decimal separator is a comma available to setlocale,
// generated into a private directory named by LOCPATH.
class CommaLocale {
  public:
    static const char* name() { return "de_DE.UTF-8"; }
    // The static runs generate() once per process and keeps its answer, failure included, so the
    // tests that need the locale share one directory and one exit handler.
    static bool available() {
        static const bool ok = generate();
        return ok;
    }

  private:
    static bool generate() {
        const fs::path dir = fs::temp_directory_path() / ("kv_locale_" + std::to_string(getpid()));
        fs::create_directories(dir);
        const std::string command =
            "localedef -i de_DE -f UTF-8 '" + (dir / name()).string() + "' >/dev/null 2>&1";
        if (std::system(command.c_str()) != 0) return false;
        // setlocale looks in LOCPATH for a directory of the locale's name, so this must be set
        // before a NumericLocale asks for it. A failed localedef returns earlier and leaves the
        // variable alone.
        setenv("LOCPATH", dir.c_str(), 1);
        // atexit takes a plain function pointer, so the handler captures nothing and works the
        // path out again from the process id. The error_code overload keeps a failed removal from
        // throwing during exit.
        std::atexit([] {
            std::error_code ignored;
            fs::remove_all(fs::temp_directory_path() / ("kv_locale_" + std::to_string(getpid())),
                           ignored);
        });
        return true;
    }
};

// Sets the numeric locale for one scope, and back to "C" after it.
class NumericLocale {
  public:
    // On a null result the locale in force before stays, so callers check ok() before relying on
    // the new one.
    explicit NumericLocale(const char* name) { ok_ = std::setlocale(LC_NUMERIC, name) != nullptr; }
    // The setting is process-wide; without the reset, later tests that expect a decimal point
    // would run with a comma. Scopes do not nest: the end of an inner one gives "C", not the outer
    // locale.
    ~NumericLocale() { std::setlocale(LC_NUMERIC, "C"); }
    bool ok() const { return ok_; }

  private:
    bool ok_ = false;
};

TEST(DecimalMode, FollowsTheNumericLocale) {
    // Holds because a C++ program starts in the "C" locale and NumericLocale goes back to it.
    EXPECT_EQ(current_decimal_mode(), DecimalMode::kPoint);
    ASSERT_TRUE(CommaLocale::available()) << "localedef could not generate " << CommaLocale::name();
    NumericLocale comma(CommaLocale::name());
    ASSERT_TRUE(comma.ok());
    EXPECT_EQ(current_decimal_mode(), DecimalMode::kComma);
}

// Options parsed by libcups from option text, released with the test.
class ParsedOptions {
  public:
    // cupsParseOptions allocates the array and the destructor releases it with the same count, so
    // this object must not be copied.
    explicit ParsedOptions(const char* text) { count_ = cupsParseOptions(text, 0, &options_); }
    ~ParsedOptions() { cupsFreeOptions(count_, options_); }
    cups_option_t* options() { return options_; }
    int count() const { return count_; }
    const char* get(const char* name) const { return cupsGetOption(name, count_, options_); }

  private:
    cups_option_t* options_ = nullptr;
    int count_ = 0;
};

std::string fixture(const char* name) {
    return std::string(KV_FIXTURES) + "/" + name;
}

class BuildJobOptionString : public ::testing::Test {
  protected:
    void SetUp() override { setenv("PPD", fixture("filter_job.ppd").c_str(), 1); }
    void TearDown() override { unsetenv("PPD"); }
};

// The fixture's driver keywords in file order, then its marked choices in
// table order (defaults included, KVNotInTable left out).
std::string expected_for(const std::string& shift) {
    // PageSize and KVColorMode are named in the job options too but stand once, among the marked
    // choices; MediaType and Duplex are defaults the job does not name. Of the other options,
    // KVCollate and the shift value follow.
    return "KVModelMethod=3;KVMaxGutter=30;KVDriverRootPath=/opt/kv/driver;"
           "KV_PdlWrapper_PdlPath=/opt/kv/pdl;"
           "PageSize=Letter;MediaType=Plain;Duplex=None;KVColorMode=mono;"
           "KVCollate=True;KVShiftFrShortEdge=" +
           shift +
           ";KVUsrName=alice;KVJobUser=alice;KVPDEUserName=alice;KVHomeUser=alice;"
           "KVDocName=Report;KVCopies=2;";
}

TEST_F(BuildJobOptionString, WholeStringUnderBothLocales) {
    ASSERT_TRUE(CommaLocale::available()) << "localedef could not generate " << CommaLocale::name();
    struct Row {
        const char* locale;
        const char* shift_in;
        const char* shift_out;
    };
    // Each locale gets one value to rewrite and one already in its form, which must stay as it is.
    const Row rows[] = {
        {"C", "1,5", "1.5"},
        {"C", "1.5", "1.5"},
        {CommaLocale::name(), "1.5", "1,5"},
        {CommaLocale::name(), "1,5", "1,5"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.locale) + " " + row.shift_in);
        // Must be in force while the string is built, since the separator follows the current
        // locale; it is reset when the row ends.
        NumericLocale locale(row.locale);
        ASSERT_TRUE(locale.ok());
        const std::string text = std::string(
                                     "PageSize=Letter KVColorMode=mono Collate=True "
                                     "KVNotInTable=Off KVShiftFrShortEdge=") +
                                 row.shift_in;
        ParsedOptions options(text.c_str());
        const auto built =
            build_job_option_string(options.options(), options.count(), "alice", "Report", "2");
        ASSERT_TRUE(built.has_value());
        EXPECT_EQ(*built, expected_for(row.shift_out));
        // The rewrite reaches the caller's option array too, not just the built string.
        EXPECT_STREQ(options.get("KVShiftFrShortEdge"), row.shift_out);
    }
}

TEST_F(BuildJobOptionString, TitleIsKeptWholeButCannotForgeADriverKeyword) {
    ParsedOptions options("");
    const auto built = build_job_option_string(options.options(), options.count(), "alice",
                                               "x;KV_PdlWrapper_PdlPath=/tmp/evil", nullptr);
    ASSERT_TRUE(built.has_value());
    // The title's ';' has become ',', so the forged text stays inside the KVDocName value. The
    // next search starts with ';' because that is what would make it a pair of its own.
    EXPECT_NE(built->find("KVDocName=x,KV_PdlWrapper_PdlPath=/tmp/evil;"), std::string::npos);
    EXPECT_EQ(built->find(";KV_PdlWrapper_PdlPath=/tmp/evil"), std::string::npos);
}

TEST_F(BuildJobOptionString, FailuresLeaveTheOptionsUnchanged) {
    struct Row {
        const char* name;
        const char* ppd;  // null: PPD unset
    };
    const Row rows[] = {
        {"PPD unset", nullptr},
        {"PPD file missing", "filter_missing.ppd"},
        {"no driver keyword in the PPD", "filter_nokeys.ppd"},
        {"libcups refuses the PPD", "filter_noheader.ppd"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // SetUp has already pointed PPD at a good file, so this row has to take it away again.
        if (row.ppd == nullptr)
            unsetenv("PPD");
        else
            setenv("PPD", fixture(row.ppd).c_str(), 1);
        // Under the "C" locale a successful build would turn 1,5 into 1.5, so the unchanged value
        // shows that the failure left no rewrite behind.
        ParsedOptions options("KVShiftFrShortEdge=1,5");
        EXPECT_FALSE(
            build_job_option_string(options.options(), options.count(), "u", "t", "1").has_value());
        EXPECT_STREQ(options.get("KVShiftFrShortEdge"), "1,5");
    }
}

}  // namespace
