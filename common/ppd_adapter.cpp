// SPDX-License-Identifier: Apache-2.0
// Every deprecated libcups PPD call of the programs lives here, so the
// warning is silenced for this file alone.
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

#include "ppd_adapter.h"

#include "leak_check_pause.h"

CupsOptions::CupsOptions(const char* text) {
    // With null text both members keep their initial 0 and null, which callers can pass on as an
    // empty option list.
    if (text != nullptr) count_ = cupsParseOptions(text, 0, &options_);
}

CupsOptions::~CupsOptions() {
    if (options_ != nullptr) cupsFreeOptions(count_, options_);
}

void PpdCloser::operator()(ppd_file_t* ppd) const {
    if (ppd != nullptr) ppdClose(ppd);
}

PpdFile ppd_open(const char* path, std::string* error) {
    if (path == nullptr) return nullptr;
    PpdFile ppd(ppdOpenFile(path));
    if (!ppd && error != nullptr) {
        // Ask right after the failed open: libcups remembers only its latest PPD status and line,
        // so another PPD open in between would replace them.
        int line = 0;
        const ppd_status_t status = ppdLastError(&line);
        *error = std::string(ppdErrorString(status)) + " on line " + std::to_string(line);
    }
    return ppd;
}

PpdFile ppd_open_marked(const char* path, cups_option_t* options, int num_options) {
    PpdFile ppd = ppd_open(path);
    if (!ppd) return nullptr;
    // Defaults go first so that the job's options override them; in the reverse order a job's
    // choice would be reset to the PPD's default.
    ppdMarkDefaults(ppd.get());
    {
        // The inner braces end the pause right after cupsMarkOptions, so it covers neither opening
        // the PPD nor marking the defaults.
        const LeakCheckPause libcups_keeps_its_mapping_cache;
        cupsMarkOptions(ppd.get(), num_options, options);
    }
    return ppd;
}

void ppd_mark_defaults(ppd_file_t* ppd) {
    if (ppd != nullptr) ppdMarkDefaults(ppd);
}

void ppd_mark_options(ppd_file_t* ppd, cups_option_t* options, int num_options) {
    if (ppd != nullptr) cupsMarkOptions(ppd, num_options, options);
}

const char* ppd_marked_choice_name(ppd_file_t* ppd, const char* keyword) {
    if (ppd == nullptr || keyword == nullptr) return nullptr;
    const ppd_choice_t* choice = ppdFindMarkedChoice(ppd, keyword);
    // The name lies inside the PPD's own memory, so it must not be used after the PpdFile is
    // closed.
    return choice != nullptr ? choice->choice : nullptr;
}

const ppd_option_t* ppd_find_option_named(ppd_file_t* ppd, const char* keyword) {
    if (ppd == nullptr || keyword == nullptr) return nullptr;
    return ppdFindOption(ppd, keyword);
}

const char* ppd_attribute_value(ppd_file_t* ppd, const char* name) {
    if (ppd == nullptr || name == nullptr) return nullptr;
    // A null spec matches every spec, which is why the first attribute of that name is found.
    const ppd_attr_t* attr = ppdFindAttr(ppd, name, nullptr);
    return attr != nullptr ? attr->value : nullptr;
}

std::optional<PpdPageSize> ppd_find_page_size(ppd_file_t* ppd, const char* name) {
    if (ppd == nullptr || name == nullptr) return std::nullopt;
    const ppd_size_t* size = ppdPageSize(ppd, name);
    if (size == nullptr) return std::nullopt;
    // Copied by value, so the result stays valid after the PPD is closed.
    return PpdPageSize{size->width, size->length, size->left, size->bottom, size->right, size->top};
}
