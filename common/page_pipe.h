// SPDX-License-Identifier: Apache-2.0
// Pipes that carry page data. A default pipe holds 64 KiB, so every RGB page
// (about 100 MB at A4 600 dpi) would cross it in some 1,600 fills, each one a
// wake-up of the other side. Every pipe our programs make for page data is
// therefore enlarged right after it is made, as far as the kernel lets this
// user go: up to /proc/sys/fs/pipe-max-size, and, when the kernel refuses
// (a user over its pipe-buffer quota gets EPERM), to half as much and so on
// down to the size the pipe already has. A refusal is not an error: the pipe
// works at any size, only slower.
#pragma once

#include <string_view>

/// Size asked for a pipe that carries page data.
inline constexpr int kPagePipeBytes = 1 << 20;

/// Enlarges pipe `fd` to at most `bytes` and at most `max_bytes` (the
/// system's pipe-max-size when 0 or less). Returns the pipe's size
/// afterwards, or -1 when `fd` is no pipe. Never logs, never fails loudly.
int enlarge_pipe(int fd, int bytes = kPagePipeBytes, int max_bytes = 0);

/// The system's pipe-max-size from the text of /proc/sys/fs/pipe-max-size;
/// 0 when the text is no number from 4096 up to 1 GiB.
int parse_pipe_max_size(std::string_view text);
