// SPDX-License-Identifier: Apache-2.0
// Reading or writing a whole buffer through a descriptor: the one loop of
// this tree for it, with one policy for what interrupts it.
//
// Contract:
// - A call interrupted by a signal (EINTR) is repeated, unless the caller's
//   stop flag is set by then: a program whose SIGTERM handler raises a flag
//   (installed without SA_RESTART) gives up a blocked transfer that way,
//   with errno EINTR.
// - A descriptor that would block (EAGAIN) is waited for through the
//   caller's FdWait when one is given, and the transfer ends when the wait
//   says stop; without one, EAGAIN ends the transfer.
// - write_all: true once every byte was written; false otherwise, with errno
//   from the failed write (a write that took nothing leaves errno as it was).
// - read_all: the number of bytes read, fewer than asked at end of file or
//   at a failure (errno from the failed read).
// Blocks as the descriptor does.
#pragma once

#include <csignal>
#include <cstddef>
#include <string_view>

#include "fd_wait.h"

/// What may end a transfer early; the default ends it on errors only.
struct TransferStop {
    const volatile std::sig_atomic_t* flag = nullptr;  // set: EINTR ends the transfer
    const FdWait* wait = nullptr;  // EAGAIN waits through it; null: EAGAIN ends it
};

bool write_all(int fd, const void* bytes, std::size_t count, const TransferStop& stop = {});
bool write_all(int fd, std::string_view bytes, const TransferStop& stop = {});
std::size_t read_all(int fd, void* bytes, std::size_t count, const TransferStop& stop = {});
