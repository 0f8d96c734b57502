// SPDX-License-Identifier: Apache-2.0
// A wait for one descriptor that the caller may cut short: it returns true
// when `fd` is ready for `events` (POLLIN or POLLOUT; a hang-up or an error
// counts as ready, the read or write then reports it), false when the caller
// wants the work stopped. An empty function never waits: I/O then blocks.
#pragma once

#include <functional>

using FdWait = std::function<bool(int fd, short events)>;
