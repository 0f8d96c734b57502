// SPDX-License-Identifier: Apache-2.0
// The module client: drives the rendering module for one job (module mode),
// or copies the document to the output descriptor and keeps the attributes
// in a local list when no module is installed (direct mode).
//
// Contract: kvpkNew / kvpkBidiNew hand out a client that only kvpkDestroy /
// kvpkBidiDestroy release (in module mode after telling the module to exit
// and waiting for it). Operations return 0 or the module's result on
// success, -1 on failure (also for a null client). Document bytes are sent in
// blocks of at most 4096 bytes, in order. Not reentrant; never call from a
// signal handler. The caller must ignore SIGPIPE so a write to a module that
// has exited fails with -1.
#pragma once

#include <sys/types.h>

#include <cstdint>

#include "kvpk_attr.h"
#include "kvpk_page_info.h"
#include "kvproc_channel.h"

inline constexpr int kvpkBlockSize = 4096;

struct kvpkClient {
    int32_t mode = 0;  // 1 module mode, 0 direct mode
    kvpkAttrList attrs;
    int32_t out_fd = 0;
    pid_t pid = 0;
    kvprocPipes pipes{};
    unsigned char data[kvpkBlockSize] = {};
    int32_t fill = 0;            // bytes waiting in data, 0..4095 between calls
    int32_t broken = 0;          // 1 once a packet or data write failed part-way
    int32_t failed_command = 0;  // the last command the module did not answer with
                                 // success, for the log; 0 for none
};

/// Probes for the rendering module and starts it (module mode) or falls back
/// to direct mode when it is not installed; null, after an ERROR line that
/// says why, when the probe cannot tell (no process or pipe could be made,
/// or its exec failed for want of resources) or the module cannot be started.
kvpkClient* kvpkNew(int format, int out_fd);
/// Starts the bidirectional module (always module mode); null on failure.
kvpkClient* kvpkBidiNew(int format, int out_fd, const char* opt_list);

/// Command 3 with the job option string (direct mode: parsed into the list).
int kvpkSetJobAttr(kvpkClient* client, const char* text);
/// Command 4 with an attribute text (direct mode: as kvpkSetJobAttr).
int kvpkSetAttr4(kvpkClient* client, const char* text);
/// Command 6 with an attribute text (direct mode: as kvpkSetJobAttr).
int kvpkSetAttr6(kvpkClient* client, const char* text);

/// Command 1 (direct mode: 0).
int kvpkStartOutput(kvpkClient* client);
/// Buffers `count` document bytes and sends full blocks (direct mode: writes
/// them to out_fd). On failure `fill` keeps its value from entry.
int kvpkSendData(kvpkClient* client, const void* bytes, int count);
/// Waiting bytes, then command 8 (direct mode: 0).
int kvpkFlushSendData(kvpkClient* client);
/// Waiting bytes, then command 2 (direct mode: 0).
int kvpkEndOutput(kvpkClient* client);
/// Waiting bytes, then command 16 (direct mode: 0).
int kvpkNextPage(kvpkClient* client);

/// Command 17 and its text into `info` (direct mode: derived from the list).
int kvpkGetPageInfo(kvpkClient* client, kvpkPageInfo* info);
/// Command 18 with a 32-bit little-endian value (direct mode: 0).
int kvpkSetValue18(kvpkClient* client, int32_t value);
/// Command 19 with a 32-bit little-endian value (direct mode: 0).
int kvpkSetValue19(kvpkClient* client, int32_t value);

/// Command 240, waits for the module and frees the client; when the command
/// cannot be written returns -1 without waiting (the client is still freed).
/// A module whose channel broke mid-packet cannot read 240: it gets SIGTERM
/// instead and is waited for (-1). Direct mode: frees the client.
int kvpkDestroy(kvpkClient* client);
/// Command 240 with a 4-byte payload, waits when written, always frees the
/// client; 0 for null, -1 when the command cannot be written.
int kvpkBidiDestroy(kvpkClient* client);
