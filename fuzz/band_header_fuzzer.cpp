// SPDX-License-Identifier: Apache-2.0
// Band header text of command 2: parse_band_header on the payload as it came
// (no NUL after it), then band_raster_bytes. Whatever geometry it accepts must
// really size the raster: positive, bandheight x cupsBytesPerLine, lines long
// enough for their pixels and a position inside the page.
#include <cstdint>
#include <string_view>

#include "band_header.h"
#include "fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view payload(reinterpret_cast<const char*>(data), size);
    const auto info = parse_band_header(payload);
    if (!info) return 0;
    const auto bytes = band_raster_bytes(*info);
    if (!bytes) return 0;
    FUZZ_CHECK(*bytes > 0);
    FUZZ_CHECK(info->bandheight > 0);
    FUZZ_CHECK(static_cast<int64_t>(*bytes) ==
               static_cast<int64_t>(info->bandheight) * info->cupsBytesPerLine);
    FUZZ_CHECK(uint64_t{info->cupsBytesPerLine} >= uint64_t{3} * info->cupsWidth);
    FUZZ_CHECK(info->nowBandPos >= 0 && info->nowBandPos < info->totalBandNum);
    return 0;
}
