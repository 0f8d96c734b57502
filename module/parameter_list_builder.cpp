// SPDX-License-Identifier: Apache-2.0
#include "parameter_list_builder.h"

#include <cstdlib>
#include <new>

#include "parameter_list_maker.h"
#include "parameter_string.h"
#include "ppd_adapter.h"

// Each stage feeds the next, and the first one to come back empty ends the run with null. The
// parsed options serve twice: they mark the PPD's choices and later supply pairs for the string.
ParamNode* build_parameter_list(const char* options, const char* user, const char* title,
                                int copies) {
    if (options == nullptr || user == nullptr || title == nullptr) return nullptr;
    try {
        CupsOptions parsed(options);
        if (parsed.count() <= 0) return nullptr;  // a job without options gets no list
        const char* ppd_path = std::getenv("PPD");
        PpdFile ppd = ppd_open_marked(ppd_path, parsed.data(), parsed.count());
        if (ppd == nullptr) return nullptr;
        std::optional<std::string> text = build_parameter_string(
            ppd.get(), ppd_path, parsed.data(), parsed.count(), copies, user, title);
        // The nodes carry malloc'd copies, so the string may go out of scope here.
        return text ? make_parameter_list(text->c_str()) : nullptr;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
