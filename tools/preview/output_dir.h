// SPDX-License-Identifier: Apache-2.0
// The folder kvpreview writes its pages into. It is created with any missing
// parents, and the page files an earlier run left there (page-001.png ...)
// are removed first, so that the folder holds exactly the pages of this run
// and a shorter run leaves no pages of a longer one behind. Nothing else in
// the folder is touched.
#pragma once

#include <string>
#include <string_view>

namespace kvpreview {

/// Whether `name` is one of kvpreview's page file names: "page-", at least
/// three digits, ".png".
bool is_page_file_name(std::string_view name);

/// Creates `dir` (and its parents) when missing and removes the page files
/// in it. "" on success, else a sentence saying what failed and why.
std::string prepare_output_dir(const std::string& dir);

}  // namespace kvpreview
