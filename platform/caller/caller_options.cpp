// SPDX-License-Identifier: Apache-2.0
#include "caller_options.h"

#include <getopt.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "hex_bytes.h"

namespace {

// Turns the command line into a CallerConfig, or into an error text and no config. Arguments are
// checked as they are met: numbers against a range, page sizes as WxH, while files and hex text
// are loaded into memory at once. Page options add up in the order given, and the first bad
// argument stops the parsing.
bool parse_int(const char* text, long lo, long hi, int* out) {
    errno = 0;
    char* end = nullptr;
    long v = std::strtol(text, &end, 10);
    // A set errno means the number does not fit a long, end == text that there were no digits, and
    // a character left at end that text follows, as in 12a. The range is checked before narrowing
    // to int, and on failure *out keeps its earlier value.
    if (errno != 0 || end == text || *end != '\0' || v < lo || v > hi) return false;
    *out = static_cast<int>(v);
    return true;
}

// Splits at the first x and stores nothing unless both sides are whole numbers from 1 to 1048576.
// 640x480 gives width 640 and height 480; 640x and 1x2x3 are refused.
bool parse_size(const char* text, PageSource* page) {
    std::string s(text);
    size_t x = s.find('x');
    int w = 0, h = 0;
    if (x == std::string::npos || !parse_int(s.substr(0, x).c_str(), 1, 1 << 20, &w) ||
        !parse_int(s.substr(x + 1).c_str(), 1, 1 << 20, &h)) {
        return false;
    }
    page->width = static_cast<uint32_t>(w);
    page->height = static_cast<uint32_t>(h);
    return true;
}

std::optional<std::string> read_file(const char* path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream bytes;
    // An empty file sets the string stream's fail bit, but str() still returns an empty string, so
    // the file counts as read.
    bytes << in.rdbuf();
    return bytes.str();
}

}  // namespace

const char* caller_usage() {
    return "usage: kvcaller [-p kvrasterpdl] [-o options] [-u user] [-t title] [-c copies]\n"
           "                [-P page.ppm | -T WxH | -G WxH]... [-n repeat] [-b bandheight]\n"
           "                [-r resolution] [-x] [-e] [-v]\n"
           "       kvcaller [-p kvrasterpdl] [-o options] [-u user] [-t title]\n"
           "                (-R packets.bin | -H hex) [-D data.bin] [-v]\n"
           "  -P a PPM (P6) page, -T a colour and -G a grey test pattern; -n sends the\n"
           "  pages that many times; -x cancels after the pages; -e leaves out the end\n"
           "  of job; -R/-H send raw command bytes and -D raw data bytes instead of a\n"
           "  job. The exit status is kvrasterpdl's; -v also prints it.\n";
}

std::optional<CallerConfig> parse_caller_args(int argc, char** argv, std::string* error) {
    CallerConfig cfg;
    cfg.program = KV_RASTERPDL_PATH;
    // getopt keeps its position in a global; resetting it lets a later call start again from the
    // first argument.
    optind = 1;
    int c;
    while ((c = getopt(argc, argv, "p:o:u:t:c:P:T:G:n:b:r:xevR:H:D:")) != -1) {
        // Built anew for each option, so no path or size carries over from an earlier page.
        PageSource page{PageSource::kPpm, {}, 0, 0};
        bool ok = true;
        switch (c) {
            case 'p':
                cfg.program = optarg;
                break;
            case 'o':
                cfg.options = optarg;
                break;
            case 'u':
                cfg.user = optarg;
                break;
            case 't':
                cfg.title = optarg;
                break;
            case 'c':
                cfg.copies = optarg;
                break;
            case 'P':
                page.path = optarg;
                cfg.pages.push_back(page);
                break;
            case 'T':
            case 'G':
                page.kind = c == 'T' ? PageSource::kColorPattern : PageSource::kGreyPattern;
                ok = parse_size(optarg, &page);
                if (ok) cfg.pages.push_back(page);
                break;
            case 'n':
                ok = parse_int(optarg, 1, 100000, &cfg.repeat);
                break;
            case 'b':
                // The same upper limit that send_page accepts for a band.
                ok = parse_int(optarg, 1, 0x7fff, &cfg.band_height);
                break;
            case 'r':
                ok = parse_int(optarg, 1, 0xffff, &cfg.resolution);
                break;
            case 'x':
                cfg.cancel = true;
                break;
            case 'e':
                cfg.send_end = false;
                break;
            case 'v':
                cfg.verbose = true;
                break;
            case 'R':
                // Stored first, then tested. An empty file still gives a value, so it selects raw
                // mode with no command bytes.
                ok = (cfg.raw_command = read_file(optarg)).has_value();
                break;
            case 'H':
                ok = (cfg.raw_command = parse_hex_bytes(optarg)).has_value();
                break;
            case 'D':
                ok = (cfg.raw_data = read_file(optarg)).has_value();
                break;
            default:
                ok = false;
        }
        // For an unknown option or a missing argument getopt returns '?' and leaves the letter in
        // optopt; for a rejected value the letter is still in c.
        if (!ok) {
            *error = std::string("bad argument for -") + static_cast<char>(c == '?' ? optopt : c);
            return std::nullopt;
        }
    }
    if (optind != argc) {
        *error = "unexpected argument " + std::string(argv[optind]);
        return std::nullopt;
    }
    return cfg;
}
