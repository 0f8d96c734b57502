// SPDX-License-Identifier: Apache-2.0
// The command line kvpdfdrv starts a module program with: one argument per
// key, the key followed by a decimal number (the option list by its text).
// A module started with none of them is asked whether it is installed and
// answers with kModuleNotInstalled when it is not.
#pragma once

#include <string_view>

inline constexpr std::string_view kModuleArgFormat = "--format=";
inline constexpr std::string_view kModuleArgOutput = "--output=";
inline constexpr std::string_view kModuleArgCmdFd = "--cmd_fd=";
inline constexpr std::string_view kModuleArgResFd = "--res_fd=";
inline constexpr std::string_view kModuleArgDatFd = "--dat_fd=";
inline constexpr std::string_view kModuleArgOptList = "--opt_list=";

/// The exit status of a module program that is not installed.
inline constexpr int kModuleNotInstalled = 44;
