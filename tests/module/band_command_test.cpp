// SPDX-License-Identifier: Apache-2.0
// Band command: the direct and assembled paths with a recording encoder, and
// band_command itself reading headers and raster through real pipes.
#include "band_command.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "band_header.h"
#include "color_buffers.h"
#include "page_acc.h"
#include "parameter_list_maker.h"

namespace {

using Bytes = std::vector<unsigned char>;

// One call of the encoder as the tests see it. The raster is a copy, because the encoder gives the
// original buffer back before it returns.
struct EncodedBand {
    BandInfo info;
    Bytes raster;
    int color_mode;
    int rotation;
};

// Kept global because the encoder is a plain function without a context argument; SetUp clears
// both variables between tests.
std::vector<EncodedBand> g_encoded;
int g_fail_at = -1;  // index of the encode call that fails, -1 none

// Stands in for the encoder and takes over the raster it is given. The band is recorded before the
// failure check, so with g_fail_at = 1 two bands are in the list when the call fails. The 7
// differs from the -1 of refused bands, which lets a test see that the encoder's own result was
// passed on.
int record_band(unsigned char* raster, const BandInfo* info, ParamNode*, int color_mode,
                int rotation) {
    const size_t bytes = size_t(info->bandheight) * info->cupsBytesPerLine;
    g_encoded.push_back({*info, Bytes(raster, raster + bytes), color_mode, rotation});
    // Only after the copy above; the buffer must not be touched from here on.
    band_buffer_release(raster);
    return int(g_encoded.size()) - 1 == g_fail_at ? 7 : 0;
}

struct ListFree {
    void operator()(ParamNode* list) const { param_list_free(list); }
};
using List = std::unique_ptr<ParamNode, ListFree>;

class BandCommandTest : public testing::Test {
  protected:
    void SetUp() override {
        g_encoded.clear();
        g_fail_at = -1;
    }
    // Some tests stop in the middle of a page. The page being assembled is global and would
    // otherwise carry over into the next test.
    void TearDown() override { page_acc_free(&g_page_acc); }

    // Callers give bare pairs; the "ps:" section mark is put in front here. The returned pointer
    // frees the list when it goes out of scope.
    static List list(const std::string& pairs) {
        return List(make_parameter_list(("ps:" + pairs).c_str()));
    }
};

// A page of H lines of W pixels, 3 bytes each, lines padded to `stride`.
struct Page {
    uint32_t width, height, stride;
    Bytes bytes;
    // Lines lie `stride` bytes apart, not width * 3: with a stride of 14, pixel (1, 2) starts at
    // byte 2 * 14 + 3 = 31.
    const unsigned char* pixel(uint32_t x, uint32_t y) const {
        return bytes.data() + size_t(y) * stride + x * 3;
    }
};

// Neighbouring bytes differ by 31 modulo 256, so no pixel is grey by chance: the first is 7, 38,
// 69. As 31 is odd, a value returns only after 256 bytes, and a misplaced line is noticed. Padding
// bytes are filled too, so padding copied by mistake shows.
Page make_page(uint32_t width, uint32_t height, uint32_t stride, bool grey) {
    Page page{width, height, stride, Bytes(size_t(stride) * height)};
    for (size_t i = 0; i < page.bytes.size(); ++i)
        page.bytes[i] = static_cast<unsigned char>(i * 31 + 7);
    if (grey) {
        for (uint32_t y = 0; y < height; ++y) {
            for (uint32_t x = 0; x < width; ++x) {
                unsigned char* p = page.bytes.data() + size_t(y) * stride + x * 3;
                // Repeats the first byte of each pixel; the pixels still differ from one another,
                // so their positions can be checked on a grey page as well.
                p[1] = p[2] = p[0];
            }
        }
    }
    return page;
}

BandInfo band_info(const Page& page, uint32_t band_height, int32_t pos) {
    // Rounded up: 10 lines in bands of 4 give (10 + 3) / 4 = 3 bands.
    const int32_t total = int32_t((page.height + band_height - 1) / band_height);
    // The last band gets what is left, for position 2 it is min(4, 10 - 8) = 2 lines. A position
    // past the end would wrap in this unsigned subtraction.
    const uint32_t lines = std::min(band_height, page.height - pos * band_height);
    BandInfo info{};
    info.cupsWidth = page.width;
    info.cupsHeight = page.height;
    info.cupsBytesPerLine = page.stride;
    // Sizes and margins are all made different, so a test can tell when two of them are exchanged
    // or mixed up.
    info.dstWidth = page.width + 1;
    info.dstHeight = page.height + 2;
    info.marginX = 3;
    info.marginY = 4;
    info.totalBandNum = total;
    info.nowBandPos = pos;
    info.bandheight = int32_t(lines);
    info.resolution = 600;
    return info;
}

// Routes one band of `page` as band_command would after reading it.
int send(const Page& page, uint32_t band_height, int32_t pos, ParamNode* list, BandInfo info = {}) {
    // A band height of 0 means the caller gave no header; tests that want a faulty one pass it in
    // and it is used unchanged.
    if (info.bandheight == 0) info = band_info(page, band_height, pos);
    const size_t bytes = size_t(info.bandheight) * info.cupsBytesPerLine;
    // The buffer goes to route_band along with the responsibility for it; it is not freed here
    // after the call.
    auto* raster = static_cast<unsigned char*>(std::malloc(bytes));
    // The start comes from the regular band height, the amount from the header. For band 2 of a
    // page with 12-byte lines it starts at byte 2 * 4 * 12 = 96.
    std::memcpy(raster, page.bytes.data() + size_t(pos) * band_height * page.stride, bytes);
    return route_band(raster, int(bytes), info, list, record_band);
}

int send_page(const Page& page, uint32_t band_height, ParamNode* list) {
    // For 10 lines and a band height of 4 this sends bands 0, 1 and 2. The first result other than
    // 0 ends the page and is handed to the caller.
    for (int32_t k = 0; k * band_height < page.height; ++k) {
        const int r = send(page, band_height, k, list);
        if (r != 0) return r;
    }
    return 0;
}

TEST_F(BandCommandTest, DirectPathPassesBandsAsTheyCame) {
    for (const char* mode : {"mono", "Color"}) {
        SCOPED_TRACE(mode);
        g_encoded.clear();
        // The feed list names only A5 while the page is A4, so no turn applies; with the colour
        // mode stated as well, nothing requires the whole page to be collected.
        List l = list(std::string("KVColorMode=") + mode + ";PageSize=A4;KVFeedDirection=A5:3;");
        // Five pixels take 15 bytes, so each line carries one byte of padding, and the direct path
        // must keep it.
        const Page page = make_page(5, 10, 16, false);
        ASSERT_EQ(send_page(page, 4, l.get()), 0);
        ASSERT_EQ(g_encoded.size(), 3u);
        for (int k = 0; k < 3; ++k) {
            const BandInfo want = band_info(page, 4, k);
            EXPECT_EQ(g_encoded[k].info.nowBandPos, k);
            EXPECT_EQ(g_encoded[k].info.bandheight, want.bandheight);
            EXPECT_EQ(g_encoded[k].info.cupsBytesPerLine, 16u);
            EXPECT_EQ(g_encoded[k].color_mode, std::string(mode) == "mono" ? 1 : 2);
            EXPECT_EQ(g_encoded[k].rotation, 0);
            EXPECT_EQ(0, std::memcmp(g_encoded[k].raster.data(), page.pixel(0, k * 4),
                                     g_encoded[k].raster.size()));
        }
        EXPECT_EQ(g_page_acc, nullptr);
    }
}

TEST_F(BandCommandTest, AutoColourAssemblesAndRecutsThePage) {
    struct Case {
        bool grey;
        int color_mode;
    };
    // The mode can only be known once every line has been looked at: a grey page is sent as 1, one
    // with colour as 2.
    for (const Case& c : {Case{true, 1}, Case{false, 2}}) {
        SCOPED_TRACE(c.grey);
        g_encoded.clear();
        List l = list("KVColorMode=Auto;");
        // Each line holds 12 bytes of pixels and 2 of padding. The recut bands must report 12
        // bytes a line, so the padding is dropped during assembly.
        const Page page = make_page(4, 10, 14, c.grey);  // padded lines
        ASSERT_EQ(send_page(page, 4, l.get()), 0);
        ASSERT_EQ(g_encoded.size(), 3u);
        const int32_t heights[] = {4, 4, 2};
        for (int i = 0; i < 3; ++i) {
            const EncodedBand& band = g_encoded[i];
            EXPECT_EQ(band.info.totalBandNum, 3);
            EXPECT_EQ(band.info.nowBandPos, i);
            EXPECT_EQ(band.info.bandheight, heights[i]);
            EXPECT_EQ(band.info.cupsWidth, 4u);
            EXPECT_EQ(band.info.cupsHeight, 10u);
            EXPECT_EQ(band.info.cupsBytesPerLine, 12u);
            EXPECT_EQ(band.info.dstWidth, 5u);
            EXPECT_EQ(band.info.dstHeight, 12u);
            EXPECT_EQ(band.info.resolution, 600);
            EXPECT_EQ(band.color_mode, c.color_mode);
            EXPECT_EQ(band.rotation, 0);
            for (int j = 0; j < heights[i]; ++j) {
                // Compared line by line because the lines lie 14 bytes apart in the page and 12 in
                // the band.
                EXPECT_EQ(0,
                          std::memcmp(band.raster.data() + j * 12, page.pixel(0, i * 4 + j), 12));
            }
        }
        EXPECT_EQ(g_page_acc, nullptr);
    }
}

TEST_F(BandCommandTest, FeedDirectionTurnsThePage) {
    // The colour mode is fixed here, so it is the A5:3 entry, matching the page size, that sends
    // the page through assembly.
    List l = list("KVColorMode=color;PageSize=A5;KVFeedDirection=A4:0,A5:3;");
    const Page page = make_page(4, 10, 12, false);
    ASSERT_EQ(send_page(page, 4, l.get()), 0);
    // 10 lines of 4 pixels become one band of 4 lines of 10 pixels.
    ASSERT_EQ(g_encoded.size(), 1u);
    const EncodedBand& band = g_encoded[0];
    EXPECT_EQ(band.info.cupsWidth, 10u);
    EXPECT_EQ(band.info.cupsHeight, 4u);
    EXPECT_EQ(band.info.cupsBytesPerLine, 30u);
    EXPECT_EQ(band.info.bandheight, 4);
    EXPECT_EQ(band.info.totalBandNum, 1);
    EXPECT_EQ(band.info.dstWidth, 12u);  // dst sizes and margins exchanged
    EXPECT_EQ(band.info.dstHeight, 5u);
    EXPECT_EQ(band.info.marginX, 4u);
    EXPECT_EQ(band.info.marginY, 3u);
    EXPECT_EQ(band.color_mode, 2);
    EXPECT_EQ(band.rotation, 1);
    for (uint32_t x = 0; x < 4; ++x) {  // first input line is the rightmost column
        // Pixel x of the first input line must land in output line x, column 9, a quarter turn
        // clockwise. An output line has 10 * 3 = 30 bytes and its last pixel starts at byte 27.
        EXPECT_EQ(0, std::memcmp(band.raster.data() + x * 30 + 9 * 3, page.pixel(x, 0), 3));
    }
}

TEST_F(BandCommandTest, NewFirstBandDiscardsAnUnfinishedPage) {
    List l = list("KVColorMode=Auto;");
    const Page old_page = make_page(4, 10, 12, false);
    const Page page = make_page(4, 10, 12, true);
    // Two of three bands of a colour page, then a complete grey page. Band 0 has to start afresh:
    // any colour left from the old page would make the mode 2 instead of 1.
    ASSERT_EQ(send(old_page, 4, 0, l.get()), 0);
    ASSERT_EQ(send(old_page, 4, 1, l.get()), 0);
    ASSERT_EQ(send_page(page, 4, l.get()), 0);
    ASSERT_EQ(g_encoded.size(), 3u);
    EXPECT_EQ(g_encoded[0].color_mode, 1);  // nothing of the colour page is left
    EXPECT_EQ(0, std::memcmp(g_encoded[1].raster.data(), page.pixel(0, 4), 12));
}

TEST_F(BandCommandTest, AssemblyRefusesBandsThatDoNotFitThePage) {
    List l = list("KVColorMode=Auto;");
    const Page page = make_page(4, 10, 12, false);
    struct Case {
        const char* name;
        void (*edit)(BandInfo*);
    };
    // Every edit changes one value of the header for band 1, which must agree with the page that
    // band 0 opened.
    const Case cases[] = {
        {"wider", [](BandInfo* i) { i->cupsWidth = 3; }},
        {"taller", [](BandInfo* i) { i->cupsHeight = 12; }},
        {"other line length", [](BandInfo* i) { i->cupsBytesPerLine = 15; }},
        {"shorter middle band", [](BandInfo* i) { i->bandheight = 3; }},
        {"taller middle band", [](BandInfo* i) { i->bandheight = 5; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Opens a new page for each case, so a refusal in the case before has no influence on this
        // one.
        ASSERT_EQ(send(page, 4, 0, l.get()), 0);
        BandInfo info = band_info(page, 4, 1);
        c.edit(&info);
        // send copies as many bytes as the edited header claims, for instance 4 lines of 15 bytes,
        // so the source is doubled to leave room behind the band.
        Page big = page;
        big.bytes.resize(big.bytes.size() * 2);
        EXPECT_EQ(send(big, 4, 1, l.get(), info), -1);
    }
    // The last band may be shorter than the others, not shorter than its lines.
    ASSERT_EQ(send(page, 4, 0, l.get()), 0);
    ASSERT_EQ(send(page, 4, 1, l.get()), 0);
    // Two lines remain for the last band, 10 - 8. A height of 1 would leave the page one line
    // short, so it is refused and no band reaches the encoder.
    BandInfo last = band_info(page, 4, 2);
    last.bandheight = 1;
    EXPECT_EQ(send(page, 4, 2, l.get(), last), -1);
    EXPECT_TRUE(g_encoded.empty());
}

TEST_F(BandCommandTest, AssemblyFailures) {
    const Page page = make_page(4, 10, 12, false);
    {
        SCOPED_TRACE("band 1 before any band 0");
        List l = list("KVColorMode=Auto;");
        EXPECT_EQ(send(page, 4, 1, l.get()), -1);
    }
    {
        SCOPED_TRACE("feed code that is no rotation");
        // The entry matches the page size, but 5 is no rotation; the band must be refused without
        // leaving a page under assembly.
        List l = list("PageSize=A4;KVFeedDirection=A4:5;");
        EXPECT_EQ(send(page, 4, 0, l.get()), -1);
        EXPECT_EQ(g_page_acc, nullptr);
    }
    {
        SCOPED_TRACE("encoder fails on an output band");
        List l = list("KVColorMode=Auto;");
        // The second output band fails, so the third is never encoded. All input has arrived by
        // then, and the assembled page must be released on this path too.
        g_fail_at = 1;
        EXPECT_EQ(send_page(page, 4, l.get()), 7);
        EXPECT_EQ(g_encoded.size(), 2u);
        EXPECT_EQ(g_page_acc, nullptr);
    }
    EXPECT_EQ(g_encoded.size(), 2u);
}

// Pipes standing for the command and data descriptors.
class Pipes {
  public:
    Pipes() {
        EXPECT_EQ(pipe(cmd_), 0);
        EXPECT_EQ(pipe(data_), 0);
        // The write ends stay open in most tests. With blocking reads, asking for one byte too
        // many would hang the test; this way the read fails at once, and data_left relies on it to
        // stop.
        fcntl(cmd_[0], F_SETFL, O_NONBLOCK);
        fcntl(data_[0], F_SETFL, O_NONBLOCK);
    }
    ~Pipes() {
        for (int fd : {cmd_[0], cmd_[1], data_[0], data_[1]}) {
            if (fd >= 0) close(fd);
        }
    }
    // Hands out the descriptors only; this object still owns them and must outlive their use.
    ModuleFds fds() const { return {cmd_[0], data_[0]}; }
    void command(const std::string& text) {
        EXPECT_EQ(write(cmd_[1], text.data(), text.size()), ssize_t(text.size()));
    }
    void data(const Bytes& bytes) {
        EXPECT_EQ(write(data_[1], bytes.data(), bytes.size()), ssize_t(bytes.size()));
    }
    // Gives the reader a true end of file. The -1 keeps the destructor from closing the numbers a
    // second time.
    void close_writers() {
        close(cmd_[1]);
        close(data_[1]);
        cmd_[1] = data_[1] = -1;
    }
    // Bytes still waiting in the data pipe.
    size_t data_left() const {
        unsigned char buf[4096];
        size_t total = 0;
        ssize_t got;
        while ((got = read(data_[0], buf, sizeof buf)) > 0) total += size_t(got);
        // Counting takes the bytes out of the pipe, so a second call would return 0.
        return total;
    }

  private:
    int cmd_[2] = {-1, -1};
    int data_[2] = {-1, -1};
};

// Starts from a regular header and then overwrites single fields without checking them, so
// contradictory headers can be written.
std::string header_text(uint32_t width, uint32_t height, uint32_t bpl, int total, int pos,
                        int band_height) {
    BandInfo band = page_band_header(width, height, 600, 1);
    band.cupsBytesPerLine = bpl;
    band.totalBandNum = total;
    band.nowBandPos = pos;
    band.bandheight = band_height;
    return band_header_text(band);
}

TEST_F(BandCommandTest, PipeRefusesBadHeadersBeforeReadingRaster) {
    List l = list("KVColorMode=Auto;");
    struct Case {
        const char* name;
        std::string header;
    };
    // The sizes are picked for their limits. 4000000 * 1000 is 4000000000, above INT_MAX at
    // 2147483647. 65536 * 65536 is 2^32, which becomes 0 in 32 bits; its width of 0 keeps the line
    // length from being the reason for refusal. Four pixels need 12 bytes, so 11 is too short, and
    // with three bands the positions are 0 to 2.
    const Case cases[] = {
        {"key without value",
         "cupsWidth=4;cupsHeight=10;cupsBytesPerLine=12;totalBandNum=3;nowBandPos=0;"
         "bandheight=4;marginX="},
        {"bandheight 0", header_text(4, 10, 12, 3, 0, 0)},
        {"negative bandheight", header_text(4, 10, 12, 3, 0, -4)},
        {"line shorter than its pixels", header_text(4, 10, 11, 3, 0, 4)},
        {"raster above INT_MAX", header_text(4, 10, 4000000, 3, 0, 1000)},
        {"raster wraps 32 bits", header_text(0, 10, 65536, 3, 0, 65536)},
        {"position at the band count", header_text(4, 10, 12, 3, 3, 4)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Pipes pipes;
        pipes.command(c.header);
        pipes.data(Bytes(48, 0x11));
        ModuleFds fds = pipes.fds();
        EXPECT_EQ(band_command(&fds, int(c.header.size()), l.get()), -1);
        // All 48 bytes must still be there: the header has to be judged before the first raster
        // byte is read.
        EXPECT_EQ(pipes.data_left(), 48u);
        EXPECT_EQ(g_page_acc, nullptr);
    }
}

TEST_F(BandCommandTest, PipeReadsHeaderAndRaster) {
    List l = list("KVColorMode=Auto;");
    Pipes pipes;
    // The explicit length of 7 keeps the leading NUL in the string. The size passed on covers the
    // tail as well, but what follows the NUL must not disturb the header.
    const std::string header = header_text(4, 10, 12, 3, 0, 4) + std::string("\0junk=1", 7);
    pipes.command(header);
    Bytes raster(48);
    for (size_t i = 0; i < raster.size(); ++i) raster[i] = static_cast<unsigned char>(i);
    pipes.data(raster);
    pipes.data(Bytes(5, 0xEE));  // the next band's bytes stay in the pipe
    ModuleFds fds = pipes.fds();
    ASSERT_EQ(band_command(&fds, int(header.size()), l.get()), 0);
    ASSERT_NE(g_page_acc, nullptr);  // band 0 of 3: the page is being assembled
    // Lines of 12 bytes for 4 pixels have no padding, so the assembled lines match the input as
    // one block.
    EXPECT_EQ(0, std::memcmp(g_page_acc->pixels, raster.data(), 48));
    EXPECT_EQ(pipes.data_left(), 5u);
}

TEST_F(BandCommandTest, PipeEndsOnShortInput) {
    List l = list("KVColorMode=Auto;");
    {
        SCOPED_TRACE("raster cut short");
        Pipes pipes;
        const std::string header = header_text(4, 10, 12, 3, 0, 4);
        pipes.command(header);
        pipes.data(Bytes(47, 1));
        // With the writers closed, the missing 48th byte shows as end of file instead of as a pipe
        // that is empty for now.
        pipes.close_writers();
        ModuleFds fds = pipes.fds();
        EXPECT_EQ(band_command(&fds, int(header.size()), l.get()), -1);
    }
    {
        SCOPED_TRACE("header cut short");
        Pipes pipes;
        pipes.command("cupsWidth=4");
        pipes.close_writers();
        ModuleFds fds = pipes.fds();
        // The size announces 40 bytes, but only the 11 of "cupsWidth=4" arrive before the end.
        EXPECT_EQ(band_command(&fds, 40, l.get()), -1);
    }
    {
        SCOPED_TRACE("no job, negative size");
        Pipes pipes;
        pipes.command("x");
        ModuleFds fds = pipes.fds();
        // A missing parameter list, missing descriptors and a negative size are each refused with
        // -1.
        EXPECT_EQ(band_command(&fds, 1, nullptr), -1);
        EXPECT_EQ(band_command(nullptr, 1, l.get()), -1);
        EXPECT_EQ(band_command(&fds, -1, l.get()), -1);
    }
}

}  // namespace
