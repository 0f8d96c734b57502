// SPDX-License-Identifier: Apache-2.0
// The "file" device scheme of kvprinterapp. PAPPL's own writes wherever a
// device URI points, as the server's user (root for the service), and any
// local user may add a printer (PAPPL trusts localhost and its control
// socket): a file: device would let them write any file on the machine.
// Here a file device writes only below the folder the admin names with the
// server option "file-device-directory" (and to /dev/null); without it, file
// devices are off, as in CUPS without "FileDevice Yes".
//
// A URI naming a folder gives each job a file of its own ("<job name>.prn",
// or the extension of "?ext=...") as PAPPL's does; a URI naming a file
// appends to it. Links are never followed, and every descriptor is closed on
// exec, so no program of a chain inherits the printer.
#pragma once

#include <string>

/// Registers the schemes of every device kvprinterapp offers: this "file"
/// scheme, then PAPPL's network and USB schemes. Called once, before PAPPL
/// uses any device.
void add_device_schemes();

/// The folder file devices may write in ("" turns them off); set once by the
/// server before it runs.
void set_file_device_directory(const std::string& directory);

/// Whether `path` (absolute, of a device URI) is /dev/null or lies in
/// `directory` (absolute, without a trailing slash), by its components: no
/// "." or ".." component, `directory` itself or below it.
bool file_device_path_allowed(const std::string& path, const std::string& directory);
