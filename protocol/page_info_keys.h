// SPDX-License-Identifier: Apache-2.0
// The keys of the page information text, the rendering module's answer to
// the page information command: "key=value" pairs separated by ';', ending at
// its NUL. Keys are compared exactly; the text may hold others.
#pragma once

#include <string_view>

inline constexpr std::string_view kPageInfoPageName = "page_name";
inline constexpr std::string_view kPageInfoPageOrient = "page_orient";
inline constexpr std::string_view kPageInfoResolution = "resolution";
inline constexpr std::string_view kPageInfoColorMode = "color_mode";
inline constexpr std::string_view kPageInfoMediaType = "media_type";
inline constexpr std::string_view kPageInfoTonerSave = "toner_save";
inline constexpr std::string_view kPageInfoBindEdge = "bind_edge";
inline constexpr std::string_view kPageInfoBindEdgeShift = "bind_edge_shift";
inline constexpr std::string_view kPageInfoDuplex = "duplex";
