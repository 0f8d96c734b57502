// SPDX-License-Identifier: Apache-2.0
// Media names of the "updf:" attribute section to PPD page sizes: the IPP
// media table, then "custom_<w>x<h>in|mm" names against the custom sizes.
// One table for every reader of such a section: the filter's attribute list
// and the stand-in rendering module's reading of a job.
#pragma once

#include <optional>
#include <string_view>

/// The PPD page size for an IPP or custom media name, or nothing.
std::optional<std::string_view> ppd_page_size_for_media(std::string_view media);
