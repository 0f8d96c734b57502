// SPDX-License-Identifier: Apache-2.0
// The only file of the module that calls the deprecated libcups PPD API.
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

#include "ppd_adapter.h"

#include "leak_check_pause.h"

// Wraps libcups handles in owning types and turns its null results into null or nullopt. Option
// text is parsed first, then the PPD is opened and marked with those options, and choice lookups
// read the marks left in that handle.
CupsOptions::CupsOptions(const char* text) {
    if (text != nullptr) count_ = cupsParseOptions(text, 0, &options_);
}

CupsOptions::~CupsOptions() {
    cupsFreeOptions(count_, options_);
}

void PpdCloser::operator()(ppd_file_t* ppd) const {
    ppdClose(ppd);
}

PpdFile ppd_open_marked(const char* path, const CupsOptions& options) {
    if (path == nullptr) return nullptr;
    PpdFile ppd(ppdOpenFile(path));
    if (ppd == nullptr) return nullptr;
    // Defaults come first so that the job's options, marked next, replace them; the other order
    // would undo the job's choices.
    ppdMarkDefaults(ppd.get());
    {
        const LeakCheckPause libcups_keeps_its_mapping_cache;
        cupsMarkOptions(ppd.get(), options.count(), options.data());
    }
    return ppd;
}

const char* ppd_marked_choice_name(ppd_file_t* ppd, const char* keyword) {
    ppd_choice_t* choice = ppdFindMarkedChoice(ppd, keyword);
    // The name points into the PPD's own data and is valid only while the handle is open.
    return choice == nullptr ? nullptr : choice->choice;
}

std::optional<PpdPageSize> ppd_find_page_size(ppd_file_t* ppd, const char* name) {
    ppd_size_t* size = ppdPageSize(ppd, name);
    if (size == nullptr) return std::nullopt;
    return PpdPageSize{size->width, size->length, size->left, size->bottom, size->right, size->top};
}
