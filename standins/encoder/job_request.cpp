// SPDX-License-Identifier: Apache-2.0
// Reading the job's request from its parameters.
#include "job_request.h"

#include <strings.h>

#include <charconv>
#include <algorithm>
#include <cstring>
#include <string_view>

namespace zu {

namespace {

bool same_ignoring_case(std::string_view a, const char* b) {
    return a.size() == std::strlen(b) && strncasecmp(a.data(), b, a.size()) == 0;
}

// A whole decimal number from `lo` to `hi`, or `fallback`.
unsigned whole_number(std::string_view text, unsigned lo, unsigned hi, unsigned fallback) {
    unsigned value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || value < lo || value > hi)
        return fallback;
    return value;
}

// Tray names carry their number at the end ("Tray1", "Tray2"); a source
// without one (Auto, Manual) is 0, the printer's own choice.
unsigned slot_number(std::string_view slot) {
    size_t digits = slot.size();
    while (digits > 0 && slot[digits - 1] >= '0' && slot[digits - 1] <= '9') --digits;
    constexpr unsigned kMaxSlot = 9999;
    return whole_number(slot.substr(digits), 0, kMaxSlot, 0);
}

}  // namespace

JobRequest read_job_request(const JobParams& params) {
    JobRequest request;
    if (const std::string* copies = find_param(params, "KVCopies"))
        request.copies = whole_number(*copies, 1, kMaxCopies, 1);
    if (const std::string* duplex = find_param(params, "Duplex")) {
        request.tumble = same_ignoring_case(*duplex, "DuplexTumble");
        request.duplex = request.tumble || same_ignoring_case(*duplex, "DuplexNoTumble");
    }
    if (const std::string* type = find_param(params, "MediaType")) request.media_type = *type;
    if (const std::string* slot = find_param(params, "InputSlot"))
        request.media_position = slot_number(*slot);
    return request;
}

void put_job_request(const JobRequest& request, cups_page_header2_t* header) {
    header->NumCopies = request.copies;
    header->Duplex = request.duplex ? CUPS_TRUE : CUPS_FALSE;
    header->Tumble = request.tumble ? CUPS_TRUE : CUPS_FALSE;
    header->MediaPosition = request.media_position;
    const size_t n = std::min(request.media_type.size(), sizeof header->MediaType - 1);
    std::memcpy(header->MediaType, request.media_type.data(), n);
    header->MediaType[n] = '\0';
}

}  // namespace zu
