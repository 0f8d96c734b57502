// SPDX-License-Identifier: Apache-2.0
// Direct-mode attribute text: kvpkAttrParse on the text up to its first NUL
// (as the client receives it), the media-name mapping on the raw bytes, and
// the page information derived from the resulting list. Every derived field
// must end within its 64 bytes, and the list must find what it stored.
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "kvpk_attr.h"
#include "media_names.h"
#include "kvpk_page_info.h"

namespace {

void check_fields_end(const kvpkPageInfo& info) {
    for (const char* field :
         {info.page_name, info.page_orient, info.resolution, info.color_mode, info.media_type,
          info.toner_save, info.bind_edge, info.bind_edge_shift, info.duplex}) {
        FUZZ_CHECK(std::memchr(field, '\0', 64) != nullptr);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view raw(reinterpret_cast<const char*>(data), size);
    (void)ppd_page_size_for_media(raw);

    const std::string text(raw.substr(0, raw.find('\0')));
    kvpkAttrList list;
    FUZZ_CHECK(kvpkAttrParse(list, text.c_str()) >= 0);
    for (const kvpkAttr* a = list.get(); a != nullptr; a = a->next.get()) {
        FUZZ_CHECK(kvpkAttrFind(list.get(), a->key).has_value());
    }
    kvpkPageInfo info;
    std::memset(&info, 'x', sizeof info);
    kvpk_derive_page_info(list.get(), info);
    check_fields_end(info);

    // A second text over the same list replaces and adds, like commands 4 and 6.
    FUZZ_CHECK(kvpkAttrParse(list, text.c_str()) >= 0);
    kvpkAttrClearChanged(list.get());
    kvpkAttrFree(list);
    FUZZ_CHECK(list == nullptr);
    return 0;
}
