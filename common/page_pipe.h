// SPDX-License-Identifier: Apache-2.0
// Pipes that carry page data. A default pipe holds 64 KiB, so every RGB page
// (about 100 MB at A4 600 dpi) would cross it in some 1,600 fills, each one a
// wake-up of the other side. Every pipe our programs make for page data is
// therefore enlarged right after it is made, as far as the kernel lets this
// user go: up to /proc/sys/fs/pipe-max-size, and, when the kernel refuses
// (a user over its pipe-buffer quota gets EPERM), to half as much and so on
// down to the size the pipe already has. A refusal is not an error: the pipe
// works at any size, only slower.
//
// A refusal for the user's quota is worth a word in the log, though: every
// new pipe of that user then gets a single page, and page data moves 10 to
// 25 times slower. The first such refusal in a process hands one line to the
// log set with set_pipe_quota_log (none by default: kvrasterpdl writes
// nothing); later ones are silent.
#pragma once

#include <string>
#include <string_view>

/// Size asked for a pipe that carries page data.
inline constexpr int kPagePipeBytes = 1 << 20;

/// Enlarges pipe `fd` to at most `bytes` and at most `max_bytes` (the
/// system's pipe-max-size when 0 or less). Returns the pipe's size
/// afterwards, or -1 when `fd` is no pipe. Never fails loudly; only a
/// refusal for the quota is logged, once per process.
int enlarge_pipe(int fd, int bytes = kPagePipeBytes, int max_bytes = 0);

/// Receives the message (no level, no newline) about the pipe quota.
using PipeQuotaLog = void (*)(const char* message);
/// Sets where that message goes; null for nowhere. Set once, before any
/// thread may make pipes.
void set_pipe_quota_log(PipeQuotaLog log);

/// The message about the quota: names the soft limit (`soft_pages` pages, 0
/// when unknown), the size new pipes get and the fix.
std::string pipe_quota_message(long soft_pages, int pipe_bytes);

/// The system's pipe-max-size from the text of /proc/sys/fs/pipe-max-size;
/// 0 when the text is no number from 4096 up to 1 GiB.
int parse_pipe_max_size(std::string_view text);
