// SPDX-License-Identifier: Apache-2.0
// kvpreview as a process: raster streams written with libcups (plain and
// compressed, from a file and from standard input) give one PNG per page with
// the expected sizes and pixels, and one report line per page; hostile and
// broken streams end with a message and status 1, leaving no PNG for the page
// that failed.
#include <cups/raster.h>
#include <fcntl.h>
#include <png.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "temp_dir.h"
#include "temp_file.h"

// Starts the preview program as a child process on raster files built here, then compares its exit
// status, its two output streams and the PNGs on disk with expected values. Pages are first
// described in memory and reach the disk in one of two ways: through libcups, plain or compressed,
// or as bytes put together by hand when the stream has to be wrong. Captured output goes to fixed
// names in the test's temporary folder, so a second run in the same folder replaces the first
// one's capture.
extern char** environ;

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

using kvtest::TempDir;

struct Page {
    cups_page_header2_t h;
    std::vector<Bytes> lines;
};

// Derives the header from the few values a test varies: the height is the number of lines and the
// line length comes from the data. A banded line therefore holds all its colour bands one after
// the other, as in the 3 pixel CMYK page at 2 bits, whose 4 bytes are one byte per band.
Page page(cups_cspace_t cs, unsigned bits, cups_order_t order, uint32_t width,
          std::vector<Bytes> lines, unsigned format = 0, int rotation = 0) {
    Page p;
    std::memset(&p.h, 0, sizeof p.h);
    const unsigned colors = cs == CUPS_CSPACE_CMYK ? 4 : cs == CUPS_CSPACE_RGB ? 3 : 1;
    p.h.cupsColorSpace = cs;
    p.h.cupsBitsPerColor = bits;
    // Chunked pixels keep their colours together, so RGB at 8 bits gives 24 bits per pixel; in the
    // other orders one colour is counted, and banded CMYK at 2 bits stays at 2.
    p.h.cupsBitsPerPixel = order == CUPS_ORDER_CHUNKED ? bits * colors : bits;
    p.h.cupsColorOrder = order;
    p.h.cupsNumColors = colors;
    p.h.cupsWidth = width;
    p.h.cupsHeight = static_cast<unsigned>(lines.size());
    // The first line alone is measured, so callers give lines of equal length.
    p.h.cupsBytesPerLine = lines.empty() ? 0 : static_cast<unsigned>(lines[0].size());
    p.h.HWResolution[0] = p.h.HWResolution[1] = 600;
    // The report is expected to print these two as format= and rotation=; page 3 of the mixed
    // pages passes 135 and 90.
    p.h.cupsInteger[0] = format;
    p.h.cupsInteger[1] = static_cast<unsigned>(rotation);
    p.lines = std::move(lines);
    return p;
}

// Returns void because gtest's fatal assertions need it. A failed one leaves this function but not
// the test that called it, which goes on to run the program.
void write_stream(const std::string& path, const std::vector<Page>& pages, bool compressed) {
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    cups_raster_t* r =
        cupsRasterOpen(fd, compressed ? CUPS_RASTER_WRITE_COMPRESSED : CUPS_RASTER_WRITE);
    ASSERT_NE(r, nullptr);
    // Each page is copied because the libcups writers take pointers to data that is not const.
    for (Page p : pages) {
        ASSERT_TRUE(cupsRasterWriteHeader2(r, &p.h));
        for (Bytes& line : p.lines)
            ASSERT_EQ(cupsRasterWritePixels(r, line.data(), static_cast<unsigned>(line.size())),
                      line.size());
    }
    // Closing the raster stream leaves the descriptor open, so it is closed separately.
    cupsRasterClose(r);
    close(fd);
}

// The bytes of an uncompressed stream, header fields exactly as given: what a
// hostile or broken writer could send.
Bytes raw_page(const Page& p) {
    // The header's memory is copied as it stands, in this machine's byte order, to match the word
    // from raw_sync. No libcups writer sees it, so a line length of 3 for 4 pixels reaches the
    // program unchanged.
    Bytes out(reinterpret_cast<const uint8_t*>(&p.h),
              reinterpret_cast<const uint8_t*>(&p.h) + sizeof p.h);
    for (const Bytes& line : p.lines) out.insert(out.end(), line.begin(), line.end());
    return out;
}

// Begins a hand-made stream and goes in once, ahead of the first page. The word is stored in this
// machine's byte order, so a reader here has no bytes to swap.
Bytes raw_sync() {
    const uint32_t sync = CUPS_RASTER_SYNC;
    return Bytes(reinterpret_cast<const uint8_t*>(&sync),
                 reinterpret_cast<const uint8_t*>(&sync) + 4);
}

void write_bytes(const std::string& path, const Bytes& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

// The status is the exit code, or 128 plus the signal number when a signal ended the child
// (SIGABRT, 6, gives 134). It stays -1 when the child could not be started.
struct RunResult {
    int status = -1;
    std::string out, err;
};

// Runs kvpreview with `args`, standard input from `stdin_path`.
RunResult run_preview(const TempDir& tmp, std::vector<std::string> args,
                      const std::string& stdin_path = "/dev/null") {
    std::vector<char*> argv{const_cast<char*>(KV_PREVIEW)};
    // The pointers lead into the strings of args, which is held by value and must not change until
    // the child has been started.
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const std::string out = tmp.file("stdout"), err = tmp.file("stderr");
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 0, stdin_path.c_str(), O_RDONLY, 0);
    // Output goes to files and not to pipes: the parent reads nothing until the child has ended,
    // and a full pipe would leave both waiting for ever.
    posix_spawn_file_actions_addopen(&fa, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&fa, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid;
    RunResult run;
    if (posix_spawn(&pid, KV_PREVIEW, &fa, nullptr, argv.data(), environ) == 0) {
        int ws = 0;
        waitpid(pid, &ws, 0);
        run.status = WIFEXITED(ws) ? WEXITSTATUS(ws) : 128 + WTERMSIG(ws);
    }
    posix_spawn_file_actions_destroy(&fa);
    run.out = kvtest::read_file(out);
    run.err = kvtest::read_file(err);
    return run;
}

// Pixels row by row, three bytes each and no padding between rows. Width and height stay 0 when
// the PNG could not be read, so a size check also catches a missing file.
struct Image {
    uint32_t width = 0, height = 0;
    Bytes rgb;
    Bytes at(uint32_t x, uint32_t y) const {
        // Pixel (1, 1) of an image 3 wide starts at (1 * 3 + 1) * 3 = 12. Widening y first keeps
        // the product out of 32-bit arithmetic. Nothing checks the range here, so callers compare
        // the size before they ask for a pixel.
        const size_t i = (size_t{y} * width + x) * 3;
        return Bytes(rgb.begin() + static_cast<std::ptrdiff_t>(i),
                     rgb.begin() + static_cast<std::ptrdiff_t>(i + 3));
    }
};

Image read_png(const std::string& path) {
    png_image img;
    std::memset(&img, 0, sizeof img);
    img.version = PNG_IMAGE_VERSION;
    Image out;
    if (!png_image_begin_read_from_file(&img, path.c_str())) return out;
    // Asks libpng to convert to RGB whatever the file stores, so a grey page reads as three equal
    // bytes.
    img.format = PNG_FORMAT_RGB;
    out.rgb.resize(PNG_IMAGE_SIZE(img));
    // Returns a fresh image because the buffer of this one has already been resized.
    if (!png_image_finish_read(&img, nullptr, out.rgb.data(), 0, nullptr)) return Image{};
    out.width = img.width;
    out.height = img.height;
    return out;
}

// Five pages, one per kind of printer data the encoder writes or could. Page
// 4 carries a job's request; page 3 a media type that fills its field without
// a NUL and holds a space and a control byte.
std::vector<Page> mixed_pages() {
    std::vector<Page> pages{
        page(CUPS_CSPACE_W, 8, CUPS_ORDER_CHUNKED, 4, {{0, 64, 128, 255}, {255, 255, 255, 255}}, 1),
        page(CUPS_CSPACE_RGB, 8, CUPS_ORDER_CHUNKED, 2, {{255, 0, 0, 10, 20, 30}}, 2),
        page(CUPS_CSPACE_K, 2, CUPS_ORDER_CHUNKED, 5, {{0b00011011, 0b11000000}}, 135, 90),
        // Cyan top left, black bottom right, a third of magenta beside it.
        page(CUPS_CSPACE_CMYK, 2, CUPS_ORDER_BANDED, 3,
             {{0b11000000, 0b00010000, 0, 0}, {0, 0, 0, 0b00001100}}, 132, 180),
        page(CUPS_CSPACE_CMYK, 1, CUPS_ORDER_BANDED, 9,
             {{0b10000000, 0b10000000, 0, 0, 0, 0, 0b01111111, 0b10000000}}, 131),
    };
    std::memset(pages[2].h.MediaType, 'M', sizeof pages[2].h.MediaType);
    // The report is expected to show a question mark for each of these two bytes, so that the
    // value stays one word on one line.
    pages[2].h.MediaType[1] = ' ';
    pages[2].h.MediaType[2] = '\n';
    cups_page_header2_t& h = pages[3].h;
    h.NumCopies = 2;
    h.Duplex = h.Tumble = CUPS_TRUE;
    h.MediaPosition = 1;
    std::strcpy(h.MediaType, "Thick");
    std::strcpy(h.cupsPageSizeName, "A4");
    return pages;
}

// Stands for the pages that leave the request fields zeroed by page(); the two empty names are
// expected as a dash.
#define KV_NO_REQUEST "copies=0 duplex=0 tumble=0 media-position=0 size=- media-type=-"
// In the order of mixed_pages, with coverage worked out from the pixels. Page 1 has ink of 255 +
// 191 + 127 out of 8 * 255, so 573 / 2040 = 28.09%. Page 3 holds the 2-bit values 0, 1, 2, 3, 3,
// so 9 / 15 = 60%. On page 5 the ninth pixel lies in the second byte of each band, giving cyan 2 /
// 9 and black 8 / 9.
const char* const kMixedReport[] = {
    "page 1 4x2 W 8-bit chunked format=1 rotation=0 " KV_NO_REQUEST " %s/page-001.png K=28.09%\n",
    "page 2 2x1 RGB 8-bit chunked format=2 rotation=0 " KV_NO_REQUEST
    " %s/page-002.png C=48.04% M=96.08% Y=94.12%\n",
    "page 3 5x1 K 2-bit chunked format=135 rotation=90 copies=0 duplex=0 tumble=0 "
    "media-position=0 size=- media-type=M??MMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMM"
    " %s/page-003.png K=60.00%\n",
    "page 4 3x2 CMYK 2-bit banded format=132 rotation=180 copies=2 duplex=1 tumble=1 "
    "media-position=1 size=A4 media-type=Thick %s/page-004.png C=16.67% M=5.56% Y=0.00% K=16.67%\n",
    "page 5 9x1 CMYK 1-bit banded format=131 rotation=0 " KV_NO_REQUEST
    " %s/page-005.png C=22.22% M=0.00% Y=0.00% K=88.89%\n",
};
#undef KV_NO_REQUEST

std::string mixed_report(const std::string& dir) {
    std::string all;
    for (const char* line : kMixedReport) {
        char buf[512];
        std::snprintf(buf, sizeof buf, line, dir.c_str());
        all += buf;
    }
    return all;
}

// Rotation is reported but not applied to the image: page 3 stays 5 x 1 at 90 degrees, and page 4
// keeps its cyan at the top left at 180. Its magenta value 1 of 3 is ink 85, which leaves green at
// 170.
void expect_mixed_pngs(const std::string& dir) {
    struct Want {
        const char* file;
        uint32_t width, height;
        uint32_t x, y;
        Bytes rgb;
    } wants[] = {
        {"page-001.png", 4, 2, 1, 0, {64, 64, 64}},
        {"page-001.png", 4, 2, 3, 1, {255, 255, 255}},
        {"page-002.png", 2, 1, 0, 0, {255, 0, 0}},
        {"page-002.png", 2, 1, 1, 0, {10, 20, 30}},
        {"page-003.png", 5, 1, 1, 0, {170, 170, 170}},
        {"page-003.png", 5, 1, 4, 0, {0, 0, 0}},
        {"page-004.png", 3, 2, 0, 0, {0, 255, 255}},
        {"page-004.png", 3, 2, 1, 0, {255, 170, 255}},
        {"page-004.png", 3, 2, 2, 1, {0, 0, 0}},
        {"page-004.png", 3, 2, 0, 1, {255, 255, 255}},
        {"page-005.png", 9, 1, 0, 0, {0, 255, 255}},
        {"page-005.png", 9, 1, 8, 0, {0, 0, 0}},
    };
    for (const Want& w : wants) {
        SCOPED_TRACE(std::string(w.file) + " at " + std::to_string(w.x) + "," +
                     std::to_string(w.y));
        Image img = read_png(dir + "/" + w.file);
        ASSERT_EQ(img.width, w.width);
        ASSERT_EQ(img.height, w.height);
        EXPECT_EQ(img.at(w.x, w.y), w.rgb);
    }
}

TEST(KvpreviewProcess, OnePngAndReportLinePerPage) {
    TempDir tmp;
    write_stream(tmp.file("job.ras"), mixed_pages(), false);
    RunResult run = run_preview(tmp, {"-o", tmp.file("out"), tmp.file("job.ras")});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, mixed_report(tmp.file("out")));
    EXPECT_EQ(run.err, "");
    expect_mixed_pngs(tmp.file("out"));
    EXPECT_FALSE(fs::exists(tmp.file("out/page-006.png")));
}

TEST(KvpreviewProcess, CompressedStreamFromStandardInput) {
    TempDir tmp;
    write_stream(tmp.file("job.ras"), mixed_pages(), true);
    // Without a file argument the program reads standard input. The expected report and pixels are
    // those of the plain file, so neither compression nor the source may change them.
    RunResult run = run_preview(tmp, {"-o", tmp.file("out")}, tmp.file("job.ras"));
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, mixed_report(tmp.file("out")));
    expect_mixed_pngs(tmp.file("out"));
}

TEST(KvpreviewProcess, ScaleAveragesBlocksButCoverageIsFullSize) {
    TempDir tmp;
    // 10 x 6 CMYK 2-bit: full cyan everywhere, full black in the first 4 x 4.
    std::vector<Bytes> lines;
    // Ten pixels of 2 bits take 20 bits, so each band has 3 bytes and the last 4 bits are padding.
    // The tenth byte opens the black band and covers the first four pixels.
    for (int y = 0; y < 6; ++y)
        lines.push_back(
            {0xFF, 0xFF, 0xF0, 0, 0, 0, 0, 0, 0, y < 4 ? uint8_t{0xFF} : uint8_t{0}, 0, 0});
    write_stream(tmp.file("job.ras"),
                 {page(CUPS_CSPACE_CMYK, 2, CUPS_ORDER_BANDED, 10, lines, 132)}, false);
    RunResult run = run_preview(tmp, {"--scale", "4", "-o", tmp.file("out"), tmp.file("job.ras")});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("10x6 CMYK 2-bit banded"), std::string::npos) << run.out;
    // Black covers 16 of 60 pixels, which is 26.67%. Measured on the scaled image it would be one
    // block of six, or 16.67%.
    EXPECT_NE(run.out.find("C=100.00% M=0.00% Y=0.00% K=26.67%"), std::string::npos) << run.out;
    Image img = read_png(tmp.file("out/page-001.png"));
    // Partial blocks count as whole output pixels: 10 / 4 rounds up to 3 and 6 / 4 to 2.
    ASSERT_EQ(img.width, 3u);
    ASSERT_EQ(img.height, 2u);
    EXPECT_EQ(img.at(0, 0), Bytes({0, 0, 0}));      // cyan under black
    EXPECT_EQ(img.at(1, 0), Bytes({0, 255, 255}));  // cyan only
    // The corner block is averaged over its own 4 pixels; dividing by a full 16 would change the
    // colour.
    EXPECT_EQ(img.at(2, 1), Bytes({0, 255, 255}));  // 2 x 2 corner block
}

// A page as wide as the cap is wider than libpng writes by default (and than
// its simplified reader reads, so the header is checked by hand).
TEST(KvpreviewProcess, WidestPageIsWritten) {
    TempDir tmp;
    // This is 1048576, just above libpng's default width limit of 1000000.
    const uint32_t width = 1u << 20;
    write_stream(tmp.file("job.ras"),
                 {page(CUPS_CSPACE_W, 8, CUPS_ORDER_CHUNKED, width, {Bytes(width, 0)})}, false);
    RunResult run = run_preview(tmp, {"-o", tmp.file("out"), tmp.file("job.ras")});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string png = kvtest::read_file(tmp.file("out/page-001.png"));
    ASSERT_GT(png.size(), 24u);
    // The signature takes 8 bytes and the chunk length 4, so the chunk name starts at 12, followed
    // by width and height with the high byte first: 0x00100000 and 1. The explicit length keeps
    // the zero bytes in the string.
    EXPECT_EQ(png.substr(12, 12), std::string("IHDR\x00\x10\x00\x00\x00\x00\x00\x01", 12));
}

// Broken and hostile streams: status 1, a message naming the page, the pages
// before it kept, no PNG for the page that failed.
TEST(KvpreviewProcess, BrokenStreamsFailThePageCleanly) {
    Page good = page(CUPS_CSPACE_W, 8, CUPS_ORDER_CHUNKED, 4, {{0, 0, 0, 0}, {1, 2, 3, 4}});
    Page short_bpl = good;
    short_bpl.h.cupsBytesPerLine = 3;  // the pixels of 4 need 4
    Page long_bpl = good;
    long_bpl.h.cupsWidth = 3;  // lines of 4 bytes for 3 pixels
    Page huge = good;
    huge.h.cupsWidth = 1u << 29;  // agrees with the line length, but over the caps
    huge.h.cupsBytesPerLine = 1u << 29;
    Page zero_bpl = good;
    zero_bpl.h.cupsBytesPerLine = 0;
    // Two pixels of 8 bits agree with the 2 bytes of the line, which leaves the colour order as
    // the reason to refuse the page.
    Page planar = page(CUPS_CSPACE_CMYK, 8, CUPS_ORDER_PLANAR, 2, {{0, 0}});
    Page truncated = good;
    truncated.lines.pop_back();

    auto stream = [](std::initializer_list<Bytes> parts) {
        Bytes all;
        for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
        return all;
    };
    const Bytes header_part(reinterpret_cast<const uint8_t*>(&good.h),
                            reinterpret_cast<const uint8_t*>(&good.h) + 100);
    struct Row {
        const char* name;
        Bytes input;
        const char* message;
        int pages_kept;
    } rows[] = {
        {"bytes per line short of the width",
         stream({raw_sync(), raw_page(good), raw_page(short_bpl)}),
         "page 2: bytes per line 3 disagree with width 4", 1},
        {"bytes per line beyond the width", stream({raw_sync(), raw_page(long_bpl)}),
         "page 1: bytes per line 4 disagree with width 3", 0},
        {"product over the caps", stream({raw_sync(), raw_page(huge)}),
         "page 1: width 536870912 exceeds", 0},
        {"header libcups rejects", stream({raw_sync(), raw_page(good), raw_page(zero_bpl)}),
         "page 2: page header rejected or truncated", 1},
        {"truncated header", stream({raw_sync(), header_part}), "page 1: page header rejected", 0},
        {"unsupported order", stream({raw_sync(), raw_page(planar)}),
         "page 1: unsupported colour order", 0},
        {"data ends inside a page", stream({raw_sync(), raw_page(good), raw_page(truncated)}),
         "page 2: raster data ends or fails at line 1", 1},
        {"no pages", raw_sync(), "no pages in the raster stream", 0},
        {"not raster", Bytes{'%', 'P', 'D', 'F', '-', '1', '.', '4', '\n'},
         "input is not a CUPS raster stream", 0},
        {"empty input", Bytes{}, "input is not a CUPS raster stream", 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // A new folder for each row, so that a PNG from an earlier row cannot count as a page kept
        // in this one.
        TempDir tmp;
        write_bytes(tmp.file("job.ras"), r.input);
        RunResult run = run_preview(tmp, {"-o", tmp.file("out"), tmp.file("job.ras")});
        EXPECT_EQ(run.status, 1);
        // Searching backwards from position 0 can match only at the start, so the message must
        // open standard error.
        EXPECT_EQ(run.err.rfind(std::string("kvpreview: ") + r.message, 0), 0u) << run.err;
        EXPECT_EQ(fs::exists(tmp.file("out/page-001.png")), r.pages_kept >= 1);
        // No row keeps more than one page, so a second PNG would be wrong in any of them.
        EXPECT_FALSE(fs::exists(tmp.file("out/page-002.png")));
        EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), r.pages_kept);
    }
}

// Errors name the program, the cause and what to do; help and version
// answer on standard output.
TEST(KvpreviewProcess, CommandLineAndOutputFolderErrors) {
    TempDir tmp;
    write_stream(tmp.file("job.ras"), mixed_pages(), false);
    // An ordinary file, used below as a parent folder so that creating the output folder has to
    // fail.
    write_bytes(tmp.file("file"), Bytes{});
    // A folder can be opened for reading and fails at the first read, which is why its row expects
    // a reading error and not "cannot open".
    fs::create_directory(tmp.file("folder"));
    struct Row {
        const char* name;
        std::vector<std::string> args;
        int status;
        std::vector<std::string> err;  // pieces of standard error, in order
        const char* out;               // start of standard output
    } rows[] = {
        {"no output folder", {tmp.file("job.ras")}, 2,
         {"kvpreview: no output directory", "usage: kvpreview", "kvpreview --help"}, ""},
        {"help", {"--help"}, 0, {}, "usage: kvpreview [--scale N] -o DIR [FILE | -]\nWrites"},
        {"version", {"-o", "d", "-V"}, 0, {}, "kvpreview (kvdriver) "},
        {"output under a file", {"-o", tmp.file("file/out"), tmp.file("job.ras")}, 1,
         {"kvpreview: cannot create the output folder " + tmp.file("file/out"), "choose a folder"},
         ""},
        {"missing input", {"-o", tmp.file("out"), tmp.file("missing.ras")}, 1,
         {"kvpreview: cannot open " + tmp.file("missing.ras") + ": No such file",
          "name a readable raster file"},
         ""},
        {"input is a folder", {"-o", tmp.file("out"), tmp.file("folder")}, 1,
         {"kvpreview: reading the input failed after 0 page(s): Is a directory"}, ""},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        RunResult run = run_preview(tmp, r.args);
        EXPECT_EQ(run.status, r.status);
        size_t at = 0;
        for (const std::string& piece : r.err) {
            // The next piece is searched from where this one was found, which enforces the order.
            // After a missing piece the position is npos, and the pieces after it fail as well.
            at = run.err.find(piece, at);
            EXPECT_NE(at, std::string::npos) << piece << " in " << run.err;
        }
        if (r.err.empty()) {
            EXPECT_EQ(run.err, "");
        }
        // An empty expected start matches whatever standard output holds, so the rows for errors
        // check nothing here.
        EXPECT_EQ(run.out.rfind(r.out, 0), 0u) << run.out;
    }
}

// The output folder and its missing parents are created; page files of an
// earlier, longer run are removed, everything else in the folder is kept.
TEST(KvpreviewProcess, OutputFolderHoldsOnlyThisRunsPages) {
    TempDir tmp;
    write_stream(tmp.file("job.ras"), mixed_pages(), false);
    const std::string out = tmp.file("a/b/out");
    RunResult fresh = run_preview(tmp, {"-o", out, tmp.file("job.ras")});
    ASSERT_EQ(fresh.status, 0) << fresh.err;
    // All three numbers lie beyond the five pages just written, and the last has four digits, so
    // clearing cannot stop at three.
    for (const char* stale : {"page-006.png", "page-007.png", "page-1000.png"})
        write_bytes(out + "/" + stale, Bytes{1});
    // Near misses of the page name: too few digits, letters for digits, and something after the
    // extension.
    for (const char* kept : {"notes.txt", "page-01.png", "page-abc.png", "page-008.png.bak"})
        write_bytes(out + "/" + kept, Bytes{1});
    // A folder that bears a page's name must survive too, since only page files are cleared.
    fs::create_directory(out + "/page-009.png");
    // One page this time, so pages 2 to 5 of the first run have to go along with the three planted
    // files.
    write_stream(tmp.file("short.ras"), {mixed_pages()[0]}, false);
    RunResult again = run_preview(tmp, {"-o", out, tmp.file("short.ras")});
    ASSERT_EQ(again.status, 0) << again.err;
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(out)) names.push_back(e.path().filename());
    // Directory iteration has no fixed order, so the names are sorted before they are compared.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"notes.txt", "page-001.png", "page-008.png.bak",
                                               "page-009.png", "page-01.png", "page-abc.png"}));
}

}  // namespace
