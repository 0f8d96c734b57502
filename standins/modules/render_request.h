// SPDX-License-Identifier: Apache-2.0
// What the stand-in rendering module takes from the job option string of
// command 3: the CUPS option text, user, title and copies it hands to
// kvrasterpdl, the resolution it renders at, and the page information it
// answers command 17 with. Pure functions; the text is never logged.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

struct RenderRequest {
    std::string options;       // CUPS option text: name=value pairs, values escaped
    std::string user;          // last KVJobUser, else last KVUsrName
    std::string title;         // last KVDocName
    std::string copies = "1";  // last KVCopies, digits only
    int resolution = 600;      // leading digits of Resolution, 72 to 2400
    bool mono = false;         // last KVColorMode is "mono" (any case): render grey
};

/// Lowest and highest resolution the module renders at.
inline constexpr int kMinRenderDpi = 72;
inline constexpr int kMaxRenderDpi = 2400;

/// The request carried by `job` ("key=value;" pairs). Pairs without "=" or
/// with a name that is not made of letters, digits, "_", "-" and "." are left
/// out of the option text.
RenderRequest parse_render_request(std::string_view job);

/// `value` with blanks, quotes, backslashes and braces escaped by a backslash,
/// as cupsParseOptions reads it back.
std::string escape_option_value(std::string_view value);

/// Characters of one page information value at most; a longer value is cut,
/// as the filter's record of the page information would cut it.
inline constexpr size_t kPageInfoFieldMax = 63;

/// The page information text of command 17 (with its NUL) for `job`, read
/// with JobAttributes (job_attributes.h): "page_name", "page_orient",
/// "resolution", "color_mode", "media_type", "toner_save", "bind_edge",
/// "bind_edge_shift" and "duplex", in that order, each as "key=value;".
/// PageSize, Orientation, Resolution and BindEdge give their values (A4,
/// portrait, 600 and Left without them); KVColorMode "mono" or none gives
/// "gray", any other value "color"; MediaType counts only where bit 1 of
/// KVModelMethod is set and InputSlot is Auto or Manual (any case),
/// KVTonerSaving only where bit 2 is; KVBindEdgeShift is bounded by 0 and
/// KVMaxGutter (else 30); a Duplex other than "False" or "None" is True.
std::string page_info_text(std::string_view job);
