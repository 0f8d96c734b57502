// SPDX-License-Identifier: Apache-2.0
// "kvprinterapp devices": every printer PAPPL's device schemes find (USB,
// SNMP, DNS-SD when avahi-daemon runs), each with its device URI, its
// description and the model that fits its IEEE 1284 device ID, the one
// "autoadd" and the add-printer page's "auto" would take.
#pragma once

#include <vector>

#include "model_info.h"

/// Prints the devices to standard output; the exit status of the command.
int list_devices(const std::vector<ModelInfo>& models);
