// SPDX-License-Identifier: Apache-2.0
// The printers of a PAPPL system, for the timers that keep something of
// every printer (its page, its DNS-SD advertising), collected under the
// system's lock so that a caller can change them without PAPPL's locks held.
// A printer deleted in between is the one race left: PAPPL frees a deleted
// printer once its jobs are done, from its own threads.
#pragma once

#include <pappl/pappl.h>

#include <vector>

/// The printers `system` has now.
std::vector<pappl_printer_t*> system_printers(pappl_system_t* system);
