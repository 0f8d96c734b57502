// SPDX-License-Identifier: Apache-2.0
// Who may do what on a kvprinterapp server, as CUPS's default policy has it:
// anybody may print and see, hold, release and cancel their own jobs; only
// root and the members of the admin group ("lpadmin" unless the server
// option admin-group names another) add, change and delete printers, and
// see or cancel other users' jobs.
//
// PAPPL 1.3 trusts every connection from the local machine. This policy is
// PAPPL's authorization callback, so it decides for every TCP client:
//   - a client on the loopback interface is the local user who owns the
//     client's socket (the kernel's socket table tells), never the
//     requesting-user-name it sends;
//   - a client from elsewhere prints as the name it sends and is no admin,
//     unless an auth-service (PAM) is named and it logs in with HTTP Basic
//     over TLS.
// For a user who is not an admin, "Get-Jobs" lists their own jobs only and
// every request carries their own name. The control socket PAPPL opens for
// the sub-commands is trusted by PAPPL whatever the peer, so the server makes
// it reachable by its own user and the admin group only, and cuts any
// connection from another user that came in before it could.
#pragma once

#include <pappl/pappl.h>
#include <sys/types.h>

#include <optional>
#include <string>

/// The uid of the local process at the other end of TCP socket `fd`, when
/// that end is on the loopback interface of this machine; nullopt else.
std::optional<uid_t> loopback_peer_uid(int fd);

/// Whether `uid` is root or a member (primary or supplementary, from the
/// user database) of group `admin_group`.
bool uid_is_admin(uid_t uid, const std::string& admin_group);

/// Installs the policy on `system` (before it runs): the authorization
/// callback, the admin group, and the lock-down of the control socket at
/// `control_socket` (its path as PAPPL's main loop makes it).
void install_access_policy(pappl_system_t* system, const std::string& admin_group,
                           const std::string& auth_service, const std::string& control_socket);

/// The path of the control socket of program `base_name` run by `uid`, as
/// PAPPL's main loop makes it.
std::string control_socket_path(const std::string& base_name, uid_t uid);

/// Makes the existing regular file `path` readable by its owner only (state
/// and log files written by older versions were 0644); anything else is
/// left alone.
void keep_private(const std::string& path);
