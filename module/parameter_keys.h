// SPDX-License-Identifier: Apache-2.0
// The fixed key tables of the module parameter string: the PPD keywords
// copied from the PPD text, the PPD options whose marked choice is copied, the
// job options copied from the CUPS options (those that carry decimal numbers
// are in decimal_separator.h). Names are compared exactly; table order is
// output order.
#pragma once

#include <array>

extern const std::array<const char*, 97> module_ppd_keys;
/// Holds KVTonerVolumeAdjustment twice, so its pair is written twice.
extern const std::array<const char*, 103> module_choice_keys;
extern const std::array<const char*, 20> module_option_keys;
