// SPDX-License-Identifier: Apache-2.0
// Every deprecated libcups PPD call of the filter lives here, so the warning
// is silenced for this file alone.
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

#include "ppd_adapter.h"

#include "leak_check_pause.h"

void PpdCloser::operator()(ppd_file_t* ppd) const {
    if (ppd != nullptr) ppdClose(ppd);
}

PpdHandle open_marked_ppd(const char* path, cups_option_t* options, int num_options) {
    if (path == nullptr) return nullptr;
    PpdHandle ppd(ppdOpenFile(path));
    if (!ppd) return nullptr;
    ppdMarkDefaults(ppd.get());
    {
        const LeakCheckPause libcups_keeps_its_mapping_cache;
        cupsMarkOptions(ppd.get(), num_options, options);
    }
    return ppd;
}

const char* marked_choice(ppd_file_t* ppd, const char* keyword) {
    if (ppd == nullptr || keyword == nullptr) return nullptr;
    const ppd_choice_t* choice = ppdFindMarkedChoice(ppd, keyword);
    return choice != nullptr ? choice->choice : nullptr;
}
