// SPDX-License-Identifier: Apache-2.0
// The "file" device scheme of kvprinterapp. PAPPL's own writes wherever a
// device URI points, as the server's user (root for the service), and any
// local user may add a printer (PAPPL trusts localhost and its control
// socket): a file: device would let them write any file on the machine.
// Here a file device writes only below the folder the admin names with the
// server option "file-device-directory" (and to /dev/null); without it, file
// devices are off, as in CUPS without "FileDevice Yes".
//
// Every job gets a new file that never replaces another, readable by the
// server's user only (0600): "<job id>-<job name>.<ext>" in a folder the URI
// names ("?ext=..." chooses the extension, "prn" by default), or
// "<job id>-<name>" beside the file a URI names. The folder and the file are
// opened below the file-device folder without following any link
// (beneath_open.h), so swapping a folder on the way for a link leads
// nowhere; a name that exists already, whatever it is (a FIFO, a device, a
// link), fails the job with a message instead of being opened. Every
// descriptor is closed on exec, so no program of a chain inherits the
// printer.
#pragma once

#include <pappl/pappl.h>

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

/// The file name of job `job_id` named `job_name` in a folder: "<id>-<name>.<ext>",
/// the name without "/", control or non-ASCII bytes and at most 200 bytes.
std::string job_file_name(int job_id, const char* job_name, const std::string& ext);

/// Makes the file of `job` when `device` is a file device (the job's own
/// device, job_device.h, calls it when it opens); true for other devices.
/// False, with the reason in `error` (no job value in it), when the file
/// cannot be made.
bool file_device_start_job(pappl_device_t* device, pappl_job_t* job, std::string* error);
