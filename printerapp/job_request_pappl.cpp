// SPDX-License-Identifier: Apache-2.0
#include "job_request_pappl.h"

#include <cstring>

namespace {

// A fixed-size text field of the record, which a fuzzer may leave without
// its terminating NUL.
template <size_t N>
std::string field(const char (&text)[N]) {
    return std::string(text, strnlen(text, N));
}

// An enum field as the number it holds: PAPPL stores a client's value there,
// which need not be one of the enum's names.
template <typename Enum>
int enum_value(const Enum& field) {
    static_assert(sizeof(Enum) == sizeof(int));
    int value;
    std::memcpy(&value, &field, sizeof value);
    return value;
}

}  // namespace

JobRequest request_from_options(const pappl_pr_options_t& o, AskedAttributes asked) {
    JobRequest r;
    r.media = field(o.media.size_name);
    r.source = field(o.media.source);
    r.type = field(o.media.type);
    r.output_bin = field(o.output_bin);
    if (o.sides == PAPPL_SIDES_ONE_SIDED) r.sides = kSidesOneSided;
    if (o.sides == PAPPL_SIDES_TWO_SIDED_LONG_EDGE) r.sides = kSidesTwoSidedLongEdge;
    if (o.sides == PAPPL_SIDES_TWO_SIDED_SHORT_EDGE) r.sides = kSidesTwoSidedShortEdge;
    if (o.print_color_mode == PAPPL_COLOR_MODE_COLOR) r.color_mode = kColorModeColor;
    if (o.print_color_mode == PAPPL_COLOR_MODE_MONOCHROME ||
        o.print_color_mode == PAPPL_COLOR_MODE_AUTO_MONOCHROME)
        r.color_mode = kColorModeMonochrome;
    r.quality = enum_value(o.print_quality);
    if (asked.resolution) {
        r.resolution_x = o.printer_resolution[0];
        r.resolution_y = o.printer_resolution[1];
    }
    r.orientation = enum_value(o.orientation_requested);
    r.copies = o.copies;
    if (asked.page_ranges && o.first_page <= 0x7fffffffu && o.last_page <= 0x7fffffffu) {
        r.first_page = static_cast<int>(o.first_page);
        r.last_page = static_cast<int>(o.last_page);
    }
    return r;
}

AskedAttributes asked_attributes(pappl_job_t* job) {
    return AskedAttributes{papplJobGetAttribute(job, "printer-resolution") != nullptr,
                           papplJobGetAttribute(job, "page-ranges") != nullptr};
}
