// SPDX-License-Identifier: Apache-2.0
// Writing a whole buffer to a descriptor: the writes are repeated until every
// byte is out, an interrupted write (EINTR) is simply repeated, and any other
// failure, or a write that takes nothing, ends it.
//
// Contract: true once every byte was written; false otherwise, with errno
// from the failed write (a write that took nothing leaves errno as it was).
// Blocks as the descriptor does; for non-blocking descriptors use a poll loop.
#pragma once

#include <string_view>

bool write_all(int fd, std::string_view bytes);
