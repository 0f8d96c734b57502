// SPDX-License-Identifier: Apache-2.0
// Media names of the "updf:" attribute section to PPD page sizes: the IPP
// media table, then "custom_<w>x<h>in|mm" names against the custom sizes.
#pragma once

#include <optional>
#include <string_view>

/// The PPD page size for an IPP or custom media name, or nothing.
std::optional<std::string_view> kvpk_map_media_name(std::string_view media);
