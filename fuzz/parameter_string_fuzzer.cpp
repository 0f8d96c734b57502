// SPDX-License-Identifier: Apache-2.0
// The module parameter string: make_parameter_list (parse, option rules,
// resend flags, clean-up, node form) on the text up to its first NUL, and the
// parser alone on the raw bytes with no NUL after them. Both must give unique
// names, and every node of a finished list must carry a value.
#include <cstdint>
#include <set>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "param_list.h"
#include "parameter_list_maker.h"
#include "parameter_string_parser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view raw(reinterpret_cast<const char*>(data), size);

    std::set<std::string_view> names;
    for (const WorkParam& pair : parse_parameter_string(raw)) {
        FUZZ_CHECK(names.insert(pair.name).second);
    }

    const std::string text(raw.substr(0, raw.find('\0')));
    ParamNode* list = make_parameter_list(text.c_str());
    std::set<std::string> node_names;
    for (ParamNode* node = list; node != nullptr; node = node->next) {
        FUZZ_CHECK(node->name != nullptr && node->value != nullptr);
        FUZZ_CHECK(node_names.insert(node->name).second);
        FUZZ_CHECK(param_find(list, node->name) == node);
    }
    param_list_free(list);
    return 0;
}
