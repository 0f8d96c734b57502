// SPDX-License-Identifier: Apache-2.0
// The job commands a caller sends to kvrasterpdl: a 4-byte header (command,
// payload size; little-endian 16-bit each), the start-of-job payload (the
// copies as decimal text) and band commands, whose payload is the band header
// text ("cupsWidth=...;...;bandheight=N") while the band's raster follows on
// the data pipe. Pages are cut into bands top to bottom; the last band of a
// page carries the lines that remain.
#pragma once

#include <cstdint>
#include <string>

#include "module_process.h"
#include "page_image.h"

inline constexpr int kCmdStartJob = 1;
inline constexpr int kCmdBand = 2;
inline constexpr int kCmdEndJob = 3;
inline constexpr int kCmdCancel = 4;

struct BandHeader {
    uint32_t width, height, bytes_per_line, resolution;
    uint32_t dst_width, dst_height, margin_x, margin_y;
    int32_t total_bands, band_pos, band_height;
};

/// The 4 header bytes of a command with a payload of `size` bytes.
std::string command_header(int command, int size);
/// The header of a `width` x `height` RGB page cut into bands of
/// `band_height` lines (at least 1), for its first band; callers set the
/// position and line count of each band.
BandHeader page_band_header(uint32_t width, uint32_t height, int resolution, uint32_t band_height);
/// The band header text, keys in the order the renderer writes them.
std::string band_header_text(const BandHeader& band);

/// A command and its payload (at most 32767 bytes); false when it cannot be
/// sent.
bool send_command(ModuleProcess& module, int command, const std::string& payload = "");
/// The page as bands of `band_height` lines (1 to 32767) at `resolution`.
bool send_page(ModuleProcess& module, const PageImage& page, int band_height, int resolution);
