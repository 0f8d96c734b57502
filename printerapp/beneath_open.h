// SPDX-License-Identifier: Apache-2.0
// Opening a path below a folder so that what is opened is below it, whatever
// other users do to the folders on the way while it is opened: the path is
// resolved and opened in one step by the kernel (openat2 with
// RESOLVE_BENEATH and RESOLVE_NO_SYMLINKS), or, on kernels without openat2,
// one component at a time from the folder's descriptor with O_NOFOLLOW at
// each. No link is ever followed and no ".." leaves the folder; a component
// swapped for a link between two checks is refused, never followed.
//
// Contract: every function returns an owned descriptor (close-on-exec), or
// an empty one with errno set (ELOOP for a link on the way, EXDEV for a path
// that would leave the folder, EEXIST for a file that is already there,
// EINVAL for a bad name).
#pragma once

#include <string>

#include "owned_fd.h"

/// The folder at `absolute` (no link anywhere on its path), as an O_PATH
/// descriptor.
Fd open_folder_nofollow(const std::string& absolute);

/// The folder `relative` below `folder` ("" for `folder` itself), as an
/// O_PATH descriptor.
Fd open_folder_beneath(int folder, const std::string& relative);

/// A new regular file `name` (one component) in `folder`, opened for writing
/// with `mode`; never an existing file of any kind (O_CREAT | O_EXCL).
Fd create_file_beneath(int folder, const std::string& name, mode_t mode);
