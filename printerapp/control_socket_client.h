// SPDX-License-Identifier: Apache-2.0
// The sub-commands' side of the control socket. A sub-command that finds no
// server at its socket starts one of its own (PAPPL's main loop does), so a
// user who may not use the system server's socket would quietly get a
// private server with no printers. Instead they are told how to reach the
// printers: over IPP, where the server knows who they are.
#pragma once

#include <string_view>

/// Whether sub-command `command` of program `base_name`, run by this
/// process's user without "-u", must stop because the system server's
/// control socket exists and refuses this user; the message is printed.
bool control_socket_refuses(std::string_view base_name, std::string_view command, bool has_uri);
