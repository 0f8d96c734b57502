// SPDX-License-Identifier: Apache-2.0
// The commands kvrasterpdl reads on its command descriptor. Each is a command
// packet (packet_codec.h) whose 16-bit fields kvrasterpdl takes as signed:
//
//   start of job  payload: the copies as decimal text
//   band          payload: the band header text (band_header.h); the band's
//                 raster follows on the data descriptor
//   end of job    no payload; kvrasterpdl then exits
//   cancel        no payload; the job stays open until its end
//
// Any other command number (0 and negative ones too) ends kvrasterpdl with
// status 1.
#pragma once

#include <cstddef>

inline constexpr int kCmdStartJob = 1;
inline constexpr int kCmdBand = 2;
inline constexpr int kCmdEndJob = 3;
inline constexpr int kCmdCancel = 4;

/// The longest payload kvrasterpdl can take: its size field is signed.
inline constexpr size_t kMaxRasterPayload = 0x7FFF;

/// Lines of raster in one band as our callers cut pages (the rendering
/// module and the Printer Application); a page's last band has what remains.
inline constexpr int kBandHeight = 128;
