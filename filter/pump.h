// SPDX-License-Identifier: Apache-2.0
// The data pump: the document goes from the input descriptor into the module
// client unchanged, in reads of up to kPumpReadSize bytes.
//
// Contract: pump_document returns 0 at the end of the input or when `stop` is
// seen set at the top of a pass (then nothing more is read), and -1 after a
// failed read or send, having written its "ERROR: " line with errno to
// standard error. It neither retries an interrupted read nor ends output.
// Not reentrant: one static buffer serves every read. The bytes read are
// added to *bytes_read (may be null) for the log.
#pragma once

#include <csignal>
#include <cstddef>
#include <cstdint>

#include "kvpk_client.h"

inline constexpr std::size_t kPumpReadSize = 65536;

/// Pumps `in_fd` into `client` until end of input, failure or stop.
int pump_document(int in_fd, kvpkClient* client, const volatile std::sig_atomic_t& stop,
                  uint64_t* bytes_read = nullptr);
