// SPDX-License-Identifier: Apache-2.0
// Work the server does on its printers every second (their pages, their
// DNS-SD advertising, the watch on dead devices). PAPPL 1.3 runs its timer
// callbacks with the system's lock held, so a timer that changes a printer
// or the system's resources would deadlock; this work runs on a thread of
// its own instead, from the moment the system runs until it shuts down.
#pragma once

#include <pappl/pappl.h>

#include <functional>

/// Adds `task` to the work done every second on `system` (call before the
/// system runs; the thread starts with the first task).
void every_second(pappl_system_t* system, std::function<void(pappl_system_t*)> task);
