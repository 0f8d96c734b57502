// SPDX-License-Identifier: Apache-2.0
// The printer icons kvprinterapp shows for a model ("printer-icons", the web
// pages, the icons CUPS and print dialogs fetch): a printer with a sheet, its
// stripe in colour for colour models and black for monochrome ones, drawn
// at the three sizes PAPPL serves (48, 128 and 512 pixels) and kept as PNG
// data for the life of the process.
#pragma once

#include <pappl/pappl.h>

#include <cstdint>
#include <vector>

/// The PNG data of the icon of `size` x `size` pixels (8-bit RGBA).
std::vector<uint8_t> printer_icon_png(int size, bool color);

/// Fills the three icons of `d` (small, medium, large) for a colour or a
/// monochrome model; the data stays valid for the life of the process.
void fill_printer_icons(pappl_pr_driver_data_t* d, bool color);
