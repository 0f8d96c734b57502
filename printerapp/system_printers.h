// SPDX-License-Identifier: Apache-2.0
// The printers of a PAPPL system, for the timers that keep something of
// every printer (its page, its DNS-SD advertising). Their names are read
// under the system's lock and each printer is then found again by its
// resource, so that a caller can change it without PAPPL's locks held.
#pragma once

#include <pappl/pappl.h>

#include <vector>

/// The printers `system` has now.
std::vector<pappl_printer_t*> system_printers(pappl_system_t* system);
