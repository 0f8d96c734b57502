// SPDX-License-Identifier: Apache-2.0
// Reads a model (model_info.h) from its PPD through libcups: the choices of
// PageSize, InputSlot, MediaType, OutputBin and Resolution with the IPP names
// libcups's PPD cache gives them, and which "sides" and "print-color-mode"
// values cupsMarkOptions turns into choices of their own (found by marking
// each value and comparing what is marked). Every deprecated libcups PPD call
// of kvprinterapp stays in this file.
#pragma once

#include <optional>
#include <string>

#include "model_info.h"

/// The model described by the PPD at `path`, or nothing with the reason in
/// `error` when libcups cannot open it or it has no page size with an IPP
/// name.
std::optional<ModelInfo> read_model(const std::string& path, std::string* error);
