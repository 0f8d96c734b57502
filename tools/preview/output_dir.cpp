// SPDX-License-Identifier: Apache-2.0
// Preparing the output folder.
#include "output_dir.h"

#include <filesystem>
#include <system_error>
#include <vector>

namespace kvpreview {

namespace fs = std::filesystem;

bool is_page_file_name(std::string_view name) {
    constexpr std::string_view kPrefix = "page-", kSuffix = ".png";
    if (name.size() < kPrefix.size() + 3 + kSuffix.size() || !name.starts_with(kPrefix) ||
        !name.ends_with(kSuffix))
        return false;
    name.remove_prefix(kPrefix.size());
    name.remove_suffix(kSuffix.size());
    return name.find_first_not_of("0123456789") == std::string_view::npos;
}

std::string prepare_output_dir(const std::string& dir) {
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec) return "cannot create the output folder " + dir + ": " + ec.message();
    if (!fs::is_directory(dir, ec)) return "the output folder " + dir + " is not a folder";
    // Names first, removal after: the folder is not changed while it is read.
    std::vector<fs::path> stale;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        const fs::path& path = it->path();
        // Only plain files are ours; a link of that name is left alone.
        if (is_page_file_name(path.filename().native()) &&
            it->symlink_status(ec).type() == fs::file_type::regular)
            stale.push_back(path);
    }
    if (ec) return "cannot read the output folder " + dir + ": " + ec.message();
    for (const fs::path& path : stale) {
        fs::remove(path, ec);
        if (ec) return "cannot remove the earlier page " + path.string() + ": " + ec.message();
    }
    return "";
}

}  // namespace kvpreview
