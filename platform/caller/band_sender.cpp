// SPDX-License-Identifier: Apache-2.0
#include "band_sender.h"

#include <algorithm>

namespace {

// Frames commands and cuts a page into bands. Each band is a text header on the command pipe
// followed by its raster on the data pipe. One BandHeader serves the whole page: its page-wide
// fields are set once, and the loop changes just position and line count. The first failed write
// ends the page, with earlier bands already sent.
constexpr int kMaxPayload = 0x7fff;

}  // namespace

std::string command_header(int command, int size) {
    std::string bytes(4, '\0');
    // Written low byte first whatever the host's byte order: command 2 with size 300 gives 02 00
    // 2C 01.
    bytes[0] = static_cast<char>(command & 0xFF);
    bytes[1] = static_cast<char>((command >> 8) & 0xFF);
    bytes[2] = static_cast<char>(size & 0xFF);
    bytes[3] = static_cast<char>((size >> 8) & 0xFF);
    return bytes;
}

std::string band_header_text(const BandHeader& b) {
    return "cupsWidth=" + std::to_string(b.width) + ";cupsHeight=" + std::to_string(b.height) +
           ";cupsBytesPerLine=" + std::to_string(b.bytes_per_line) +
           ";resolution=" + std::to_string(b.resolution) +
           ";dstWidth=" + std::to_string(b.dst_width) +
           ";dstHeight=" + std::to_string(b.dst_height) + ";marginX=" + std::to_string(b.margin_x) +
           ";marginY=" + std::to_string(b.margin_y) +
           ";totalBandNum=" + std::to_string(b.total_bands) +
           ";nowBandPos=" + std::to_string(b.band_pos) +
           ";bandheight=" + std::to_string(b.band_height);
}

bool send_command(ModuleProcess& module, int command, const std::string& payload) {
    // Refused before anything is written, so the pipe never holds a header whose payload does not
    // follow.
    if (payload.size() > kMaxPayload) return false;
    std::string packet = command_header(command, static_cast<int>(payload.size())) + payload;
    return module.write_command(packet.data(), packet.size());
}

BandHeader page_band_header(uint32_t width, uint32_t height, int resolution, uint32_t band_height) {
    const uint64_t line_bytes = uint64_t{width} * 3;
    // Rounds up so that leftover lines get a band of their own: 1000 lines in bands of 300 give
    // 1299 / 300 = 4. The band height must not be zero.
    const uint32_t bands = (height + band_height - 1) / band_height;
    return BandHeader{width,
                      height,
                      static_cast<uint32_t>(line_bytes),
                      static_cast<uint32_t>(resolution),
                      width,
                      height,
                      0,
                      0,
                      static_cast<int32_t>(bands),
                      0,
                      0};
}

bool send_page(ModuleProcess& module, const PageImage& page, int band_height, int resolution) {
    if (band_height <= 0 || band_height > kMaxPayload || page.height == 0) return false;
    BandHeader header =
        page_band_header(page.width, page.height, resolution, static_cast<uint32_t>(band_height));
    const uint64_t line_bytes = uint64_t{page.width} * 3;
    const uint32_t bands = static_cast<uint32_t>(header.total_bands);
    for (uint32_t i = 0; i < bands; ++i) {
        // For 1000 lines in bands of 300 the starts are 0, 300, 600 and 900, and the last band
        // gets min(300, 100) = 100 lines.
        uint32_t first = i * static_cast<uint32_t>(band_height);
        uint32_t lines =
            std::min<uint32_t>(static_cast<uint32_t>(band_height), page.height - first);
        header.band_pos = static_cast<int32_t>(i);
        header.band_height = static_cast<int32_t>(lines);
        if (!send_command(module, kCmdBand, band_header_text(header))) return false;
        // The offset is computed in 64 bits because line_bytes is; rows must be packed at three
        // bytes per pixel without padding.
        const unsigned char* raster = page.rgb.data() + first * line_bytes;
        if (!module.write_data(raster, lines * line_bytes)) return false;
    }
    return true;
}
