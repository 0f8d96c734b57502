// SPDX-License-Identifier: Apache-2.0
// Direct-mode attribute text: kvpkAttrParse on the text up to its first NUL
// (as the client receives it), the media-name mapping on the raw bytes, and
// the page information derived from the resulting list. Every derived field
// must end within its 64 bytes, and the list must find what it stored. The
// stand-in rendering module, given the same text as a job option string,
// must answer command 17 with the very fields the filter derived: the two
// readings are written apart, so either one's slip shows here.
#include <cstdint>
#include <cstring>
#include <iterator>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "kvpk_attr.h"
#include "kvpk_page_info.h"
#include "media_names.h"
#include "render_request.h"

namespace {

void check_fields_end(const kvpkPageInfo& info) {
    for (const char* field :
         {info.page_name, info.page_orient, info.resolution, info.color_mode, info.media_type,
          info.toner_save, info.bind_edge, info.bind_edge_shift, info.duplex}) {
        FUZZ_CHECK(std::memchr(field, '\0', 64) != nullptr);
    }
}

bool same_fields(const kvpkPageInfo& a, const kvpkPageInfo& b) {
    const char* const as[] = {a.page_name,  a.page_orient, a.resolution,      a.color_mode,
                              a.media_type, a.toner_save,  a.bind_edge,       a.bind_edge_shift,
                              a.duplex};
    const char* const bs[] = {b.page_name,  b.page_orient, b.resolution,      b.color_mode,
                              b.media_type, b.toner_save,  b.bind_edge,       b.bind_edge_shift,
                              b.duplex};
    for (size_t i = 0; i < std::size(as); ++i) {
        if (std::strcmp(as[i], bs[i]) != 0) return false;
    }
    return true;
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
    const std::string answer = page_info_text(text);
    kvpkPageInfo answered;
    std::memset(&answered, 0, sizeof answered);
    kvpk_parse_page_info(std::string_view(answer.c_str()), answered);
    FUZZ_CHECK(same_fields(answered, info));

    // A second text over the same list replaces and adds, like commands 4 and 6.
    FUZZ_CHECK(kvpkAttrParse(list, text.c_str()) >= 0);
    kvpkAttrClearChanged(list.get());
    kvpkAttrFree(list);
    FUZZ_CHECK(list == nullptr);
    return 0;
}
