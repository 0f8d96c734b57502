// SPDX-License-Identifier: Apache-2.0
// Which model fits a printer, from the IEEE 1284 device ID the printer
// reports (USB, SNMP, DNS-SD) and the *1284DeviceID of each model's PPD. It
// picks the driver of "autoadd", of the "auto" choice of the add-printer
// page and of the models "devices" names.
//
//   - the same maker (MFG) and model (MDL): that model;
//   - the same maker, a model we do not know, and a command set (CMD) in
//     common with models of that maker: the one whose model name shares the
//     longest beginning with the printer's ("Color 700" takes "Color 600");
//   - anything else, a matching command set alone included (another maker's
//     printer may name the same language and still not take our data): none.
// Keys and values compare without regard to case or repeated blanks; the
// long key names (MANUFACTURER, MODEL, COMMAND SET) count as the short ones.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "model_info.h"

/// The fields of a device ID that matter for matching.
struct DeviceIdFields {
    std::string maker;                  // MFG, normalised
    std::string model;                  // MDL, normalised
    std::vector<std::string> commands;  // CMD, split at ',' and normalised
};

/// The fields of `device_id` ("KEY:value;KEY:value;..."); absent ones empty.
DeviceIdFields parse_device_id(std::string_view device_id);

/// The model of `models` that fits `device_id`, or null.
const ModelInfo* match_model(const std::vector<ModelInfo>& models, std::string_view device_id);
