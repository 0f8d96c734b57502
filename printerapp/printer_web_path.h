// SPDX-License-Identifier: Apache-2.0
// Where PAPPL puts a printer on the web and in IPP: "/NAME" for its pages
// and "/ipp/print/NAME" for its IPP resource, the name with control
// characters and any of DEL / \ ' " ? # as '_'.
#pragma once

#include <string>
#include <string_view>

/// The web path of printer `name`: "/" and the mapped name.
std::string printer_web_path(std::string_view name);
