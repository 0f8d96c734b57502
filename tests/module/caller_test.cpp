// SPDX-License-Identifier: Apache-2.0
// kvcaller on the wire: a recorder program stands in for kvrasterpdl and
// keeps the bytes of both pipes, so the packets, band headers and raster the
// caller sends can be checked byte for byte.
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "band_header.h"
#include "module_runner.h"
#include "program_runner.h"
#include "temp_dir.h"
#include "temp_file.h"

namespace {

// Runs kvcaller as a child process and checks its exit status, its messages and what it passes on.
// In the fixture tests a shell script takes the module's place and stores its arguments, command
// bytes and raster as files in a temporary directory. The tests compare those files with packets
// built by the shared helpers. If no args file exists, the script was never started, which is how
// refusals are checked. The last test runs the real module instead.
const std::string kCaller = KV_CALLER;

using kvtest::read_file;

// Binary mode keeps raster and packet bytes unchanged, and the temporary stream closes the file
// before the function returns, so a child process sees all of it.
void write_file(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

class CallerTest : public testing::Test {
  protected:
    void SetUp() override {
        dir_ = tmp_.path();
        ASSERT_FALSE(dir_.empty());
        recorder_ = dir_ + "/recorder.sh";
        // The first two arguments are the descriptor numbers of the command and data pipes.
        // Commands are read to their end before any data, and REC_STATUS sets the exit status, 0
        // by default.
        write_file(recorder_,
                   "#!/bin/sh\n"
                   "printf '%s\\n' \"$3\" \"$4\" \"$5\" > \"$REC_DIR/args\"\n"
                   "eval \"cat <&$1\" > \"$REC_DIR/cmd\"\n"
                   "eval \"cat <&$2\" > \"$REC_DIR/data\"\n"
                   "exit ${REC_STATUS:-0}\n");
        ASSERT_EQ(std::system(("chmod +x '" + recorder_ + "'").c_str()), 0);
        // The script finds its directory through the environment it inherits by way of kvcaller,
        // so this must be set before the first run.
        setenv("REC_DIR", dir_.c_str(), 1);
    }
    // The program and the recorder go in front, so each test lists only the options it is about.
    int caller(std::vector<std::string> args) {
        args.insert(args.begin(), {kCaller, "-p", recorder_});
        return run_program(args);
    }
    kvtest::TempDir tmp_;
    std::string dir_, recorder_;
};

// The 4 x 5 page at 300 matches the -T and -r options of the test below, and only the band's place
// and line count vary.
std::string band(int pos, int lines, int total) {
    BandInfo band = page_band_header(4, 5, 300, 1);
    band.totalBandNum = total;
    band.nowBandPos = pos;
    band.bandheight = lines;
    return packet(2, band_header_text(band));
}

TEST_F(CallerTest, JobCommandsAndRasterOnTheWire) {
    ASSERT_EQ(caller({"-o", "a=1", "-u", "bob", "-t", "a;b", "-c", "2", "-T", "4x5", "-b", "2",
                      "-r", "300", "-x"}),
              0);
    EXPECT_EQ(read_file(dir_ + "/args"), "a=1\nbob\na;b\n");
    // Five lines in bands of two give 2, 2 and 1 lines at positions 0 to 2. Packet 4 follows the
    // last band, and packet 3 closes the job.
    EXPECT_EQ(read_file(dir_ + "/cmd"), packet(1, "2") + band(0, 2, 3) + band(1, 2, 3) +
                                            band(2, 1, 3) + packet(4) + packet(3));
    std::string data = read_file(dir_ + "/data");
    ASSERT_EQ(data.size(), 4u * 5u * 3u);
    // The explicit length is needed because the zero bytes would otherwise end the literal after
    // one byte.
    EXPECT_EQ(data.substr(0, 3), std::string("\xff\x00\x00", 3));  // red top-left corner
}

TEST_F(CallerTest, PpmPagesAreSentAsTheyStand) {
    std::string pixels;
    // The 18 bytes run from 0 to 119 and include a NUL and 35, the '#' character, which must pass
    // as pixel data and not as the start of a comment.
    for (int i = 0; i < 3 * 2 * 3; ++i) pixels.push_back(static_cast<char>(i * 7));
    write_file(dir_ + "/page.ppm", "P6\n# comment\n3 2\n255\n" + pixels);
    ASSERT_EQ(caller({"-P", dir_ + "/page.ppm", "-n", "2", "-e"}), 0);
    // With -n 2 the same pixels go out twice, with no padding between lines or pages.
    EXPECT_EQ(read_file(dir_ + "/data"), pixels + pixels);
    std::string cmd = read_file(dir_ + "/cmd");
    EXPECT_EQ(cmd.find(packet(3)), std::string::npos);  // -e: no end of job
    EXPECT_NE(cmd.find("cupsWidth=3;cupsHeight=2;cupsBytesPerLine=9;"), std::string::npos);
}

TEST_F(CallerTest, BadInputIsRefusedBeforeTheModuleStarts) {
    struct Row {
        const char* name;
        std::string ppm;  // empty: use `args` alone
        // Most pages break one rule: the 16-bit row carries all 6 bytes of its pixel, so only the
        // sample size is wrong, while the short one has 3 of its 12 bytes.
        std::vector<std::string> args;
    } rows[] = {
        {"huge page", "P6 100000 100000 255\n", {}},
        {"width overflowing 64-bit digits", "P6 99999999999999999999999 1 255\n", {}},
        {"16-bit samples", "P6 1 1 65535\n\x01\x02\x03\x04\x05\x06", {}},
        {"short pixel data", "P6 2 2 255\nabc", {}},
        {"not P6", "P3 1 1 255\n1 2 3\n", {}},
        {"odd hex digit", "", {"-H", "01 0"}},
        {"not hex", "", {"-H", "zz"}},
        {"band height 0", "", {"-T", "4x4", "-b", "0"}},
        {"pattern without height", "", {"-T", "4"}},
    };
    for (const Row& row : rows) {
        // An args file left by an earlier row would look like a started module.
        std::remove((dir_ + "/args").c_str());
        std::vector<std::string> args = row.args;
        if (!row.ppm.empty()) {
            write_file(dir_ + "/bad.ppm", row.ppm);
            args = {"-P", dir_ + "/bad.ppm"};
        }
        EXPECT_EQ(caller(args), 2) << row.name;
        EXPECT_TRUE(read_file(dir_ + "/args").empty()) << row.name << ": module was started";
    }
}

// Help and version answer on standard output; every refusal is one line
// that names kvcaller and the cause, then the usage and where to read more.
TEST_F(CallerTest, HelpVersionAndOneClearLinePerRefusal) {
    struct Row {
        std::string args;
        int status;
        const char* out;    // start of standard output
        std::string error;  // the first line of standard error, "" for none
    } rows[] = {
        {"--help", 0, "usage: kvcaller", ""},
        {"-T 4x4 -h", 0, "usage: kvcaller", ""},
        {"--version", 0, "kvcaller (kvdriver) ", ""},
        {"-z", 2, "", "kvcaller: unknown option -z"},
        {"--bogus", 2, "", "kvcaller: unknown option --bogus"},
        {"-p", 2, "", "kvcaller: -p needs a value"},
        {"-T 4", 2, "", "kvcaller: -T takes WIDTHxHEIGHT in pixels, each from 1 to 1048576, not '4'"},
        {"-n 0", 2, "", "kvcaller: -n takes a whole number from 1 to 100000, not '0'"},
        {"extra", 2, "",
         "kvcaller: unexpected argument extra (kvcaller takes options only; a page file goes "
         "after -P)"},
        {"-R " + dir_ + "/missing.bin", 2, "",
         "kvcaller: cannot read " + dir_ + "/missing.bin (-R): No such file or directory"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.args);
        const std::string out = dir_ + "/out", err = dir_ + "/err";
        // The shell splits r.args at its blanks and sends the two outputs to separate files. As
        // r.args comes last, the "-p" row ends the command line with no value behind it.
        const int ws = std::system((kCaller + " -p " + recorder_ + " " + r.args + " >" + out +
                                    " 2>" + err)
                                       .c_str());
        // std::system returns a wait status, from which the exit code has to be extracted.
        EXPECT_EQ(WEXITSTATUS(ws), r.status);
        EXPECT_EQ(read_file(out).rfind(r.out, 0), 0u) << read_file(out);
        const std::string said = read_file(err);
        if (r.error.empty()) {
            EXPECT_EQ(said, "");
            continue;
        }
        EXPECT_EQ(said.substr(0, said.find('\n')), r.error);
        EXPECT_NE(said.find("\nusage: kvcaller"), std::string::npos) << said;
        EXPECT_NE(said.find("Try 'kvcaller --help'"), std::string::npos) << said;
        // The search starts at 1 to pass over the prefix of the first line, so a match means
        // another error line.
        EXPECT_EQ(said.find("kvcaller:", 1), std::string::npos) << "a second error: " << said;
    }
    EXPECT_TRUE(read_file(dir_ + "/args").empty()) << "the module was started";
}

TEST_F(CallerTest, RawBytesAndTheModulesStatusPassThrough) {
    write_file(dir_ + "/data.bin", "raster");
    setenv("REC_STATUS", "7", 1);
    // The hex text is two packets, each with a two-byte type and a two-byte length, low byte
    // first: type 1, length 1, 0x32 for '2', then type 3, length 0. Blanks and the comma only
    // separate the digits, and kvcaller adds no packets of its own.
    EXPECT_EQ(caller({"-H", "01 00 01 00 32, 03 00 00 00", "-D", dir_ + "/data.bin"}), 7);
    // Cleared before the checks so that later tests in this process get the script's default
    // status again.
    unsetenv("REC_STATUS");
    EXPECT_EQ(read_file(dir_ + "/cmd"), packet(1, "2") + packet(3));
    EXPECT_EQ(read_file(dir_ + "/data"), "raster");
}

TEST(CallerWithModule, RunsAJobThroughKvrasterpdl) {
    // The module inherits PPD from this process through kvcaller.
    setenv("PPD", fixture("module_job.ppd").c_str(), 1);
    EXPECT_EQ(
        run_program({kCaller, "-p", KV_RASTERPDL, "-H", "01 00 01 00 31 04 00 00 00 03 00 00 00"}),
        0);
    // Without the end packet the module exits with 1, and kvcaller hands that on. Its own refusals
    // and failed starts give 2.
    EXPECT_EQ(run_program({kCaller, "-p", KV_RASTERPDL, "-c", "1", "-e"}), 1);
    // A program that cannot be run is a failure to start, not a job sent.
    EXPECT_EQ(run_program({kCaller, "-p", "/nonexistent/kvrasterpdl", "-c", "1"}), 2);
    unsetenv("PPD");
}

}  // namespace
