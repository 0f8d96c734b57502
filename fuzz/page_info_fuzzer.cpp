// SPDX-License-Identifier: Apache-2.0
// Page information text of command 17 as the module answers it: parsed from
// the raw bytes (no NUL after them) into fields that start either terminated
// or filled to the brim. Every field must end within its 64 bytes afterwards
// unless it was left untouched.
#include <cstdint>
#include <cstring>
#include <string_view>

#include "fuzz_check.h"
#include "kvpk_page_info.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    kvpkPageInfo info;
    std::memset(&info, 0, sizeof info);
    kvpk_parse_page_info(text, info);
    for (const char* field :
         {info.page_name, info.page_orient, info.resolution, info.color_mode, info.media_type,
          info.toner_save, info.bind_edge, info.bind_edge_shift, info.duplex}) {
        FUZZ_CHECK(std::memchr(field, '\0', 64) != nullptr);
    }
    // Fields without a NUL stay as they are; a parsed one must still be cut.
    kvpkPageInfo full;
    std::memset(&full, 'x', sizeof full);
    kvpk_parse_page_info(text, full);
    const char* fields[] = {full.page_name,  full.page_orient,     full.resolution,
                            full.color_mode, full.media_type,      full.toner_save,
                            full.bind_edge,  full.bind_edge_shift, full.duplex};
    const char* before[] = {info.page_name,  info.page_orient,     info.resolution,
                            info.color_mode, info.media_type,      info.toner_save,
                            info.bind_edge,  info.bind_edge_shift, info.duplex};
    for (size_t i = 0; i < 9; ++i) {
        // A field the text set (it differs from the zero start) must be terminated.
        if (before[i][0] != '\0') FUZZ_CHECK(std::memchr(fields[i], '\0', 64) != nullptr);
    }
    return 0;
}
