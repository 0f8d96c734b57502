// Fuzz target for the module client's text parsers: attribute texts (with
// their "ps:" / "updf:" sections and media names) and the page information
// text of command 17. The input is used as a view without a NUL after it,
// so any read past its end is caught by the address sanitizer.
//
// Build and run (clang):
//   clang++ -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined \
//     -Ifilter/kvpk fuzz/kvpk_text_fuzz.cpp filter/kvpk/kvpk_attr.cpp \
//     filter/kvpk/kvpk_media.cpp filter/kvpk/kvpk_pairs.cpp \
//     filter/kvpk/kvpk_page_info.cpp -o kvpk_text_fuzz && ./kvpk_text_fuzz
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "kvpk_attr.h"
#include "kvpk_media.h"
#include "kvpk_page_info.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    kvpkPageInfo info;
    std::memset(&info, 'x', sizeof info);
    kvpk_parse_page_info(text, info);
    (void)kvpk_map_media_name(text);

    // kvpkAttrParse takes a C string: stop at the first NUL like a caller would.
    const std::string c_text(text.substr(0, text.find('\0')));
    kvpkAttrList list;
    if (kvpkAttrParse(list, c_text.c_str()) < 0) __builtin_trap();
    kvpk_derive_page_info(list.get(), info);
    for (const char* field :
         {info.page_name, info.page_orient, info.resolution, info.color_mode, info.media_type,
          info.toner_save, info.bind_edge, info.bind_edge_shift, info.duplex}) {
        if (std::memchr(field, '\0', 64) == nullptr) __builtin_trap();
    }
    return 0;
}
