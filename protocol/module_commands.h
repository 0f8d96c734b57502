// SPDX-License-Identifier: Apache-2.0
// The command numbers of the module protocol that kvpdfdrv speaks with the
// maker's rendering and bidirectional module programs over three pipes:
// command packets on the command pipe, one response packet per command on
// the response pipe (every command but terminate), raw data on the data pipe
// (packet_codec.h has the packets).
//
// Payloads: the attribute setters carry their text with its NUL; a data block
// carries its byte count as decimal text with its NUL and is followed by that
// many bytes on the data pipe; the value setters carry a 32-bit little-endian
// integer; page information is answered with the text of page_info_keys.h.
#pragma once

inline constexpr int kModuleStartOutput = 1;
inline constexpr int kModuleEndOutput = 2;
inline constexpr int kModuleSetJobAttr = 3;  // the job option string
inline constexpr int kModuleSetAttr4 = 4;
inline constexpr int kModuleSetAttr6 = 6;
inline constexpr int kModuleData = 7;
inline constexpr int kModuleFlushData = 8;
inline constexpr int kModuleNextPage = 16;
inline constexpr int kModulePageInfo = 17;
inline constexpr int kModuleSetValue18 = 18;
inline constexpr int kModuleSetValue19 = 19;
/// Not answered: the module exits and is waited for.
inline constexpr int kModuleTerminate = 240;
