// SPDX-License-Identifier: Apache-2.0
// Which way the bands of a job take, from the job's parameter list alone: the
// colour mode code of KVColorMode and the page turn that KVFeedDirection asks
// for the job's PageSize. Every band of a job takes the same way.
#pragma once

#include <cstdint>

#include "param_list.h"

/// Colour mode codes: decided per page by inspection, grey, colour.
inline constexpr int kColorAuto = 0;
inline constexpr int kColorMono = 1;
inline constexpr int kColorColor = 2;

/// The code of a KVColorMode value ("mono" 1, "color" 2, "Auto" 0, compared
/// without regard to case); 1 for null or any other value.
int color_mode_code(const char* value);

/// The rotation mode that `feed_direction` (such as "A5:3,A4:0") gives the
/// page size `page_size`: the number after the first ':' that follows the
/// first occurrence of the page size, with 3 taken as 1; 0 (none) when either
/// text is null or the occurrence or the ':' is missing. Other values come
/// back as they are and are no valid rotation.
long feed_rotation(const char* page_size, const char* feed_direction);

/// color_mode_code and feed_rotation applied to the list's KVColorMode,
/// PageSize and KVFeedDirection.
int band_color_code(ParamNode* list);
long band_rotation(ParamNode* list);
