// SPDX-License-Identifier: Apache-2.0
#include "band_sender.h"

#include <algorithm>
#include <optional>

#include "packet_codec.h"

// Frames commands for the module and cuts a page into bands. send_page makes one header for the
// whole page, then updates its position and line count for each band, sends it with send_command
// and writes the band's raster to the data pipe. The first failure ends the page, with earlier
// bands already sent.
bool send_command(ModuleProcess& module, int command, const std::string& payload) {
    if (payload.size() > kMaxRasterPayload) return false;
    const std::optional<std::string> packet = command_packet(command, payload);
    return packet && module.write_command(packet->data(), packet->size());
}

bool send_page(ModuleProcess& module, const PageImage& page, int band_height, int resolution) {
    if (band_height <= 0 || band_height > kMaxBandLines || page.height == 0) return false;
    BandInfo header =
        page_band_header(page.width, page.height, resolution, static_cast<uint32_t>(band_height));
    // Kept in 64 bits so that the byte offset of a band is not cut to 32 bits.
    const uint64_t line_bytes = uint64_t{page.width} * 3;
    const uint32_t bands = static_cast<uint32_t>(header.totalBandNum);
    for (uint32_t i = 0; i < bands; ++i) {
        uint32_t first = i * static_cast<uint32_t>(band_height);
        uint32_t lines =
            std::min<uint32_t>(static_cast<uint32_t>(band_height), page.height - first);
        header.nowBandPos = static_cast<int32_t>(i);
        header.bandheight = static_cast<int32_t>(lines);
        if (!send_command(module, kCmdBand, band_header_text(header))) return false;
        const unsigned char* raster = page.rgb.data() + first * line_bytes;
        if (!module.write_data(raster, lines * line_bytes)) return false;
    }
    return true;
}
