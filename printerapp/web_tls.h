// SPDX-License-Identifier: Apache-2.0
// TLS of the server's port. PAPPL 1.3 writes some links of its web pages as
// https:// whatever the server serves (the Jobs page's "Cancel All Jobs"),
// so the server answers TLS as well as plain HTTP on its port: with a
// self-signed certificate for "localhost" that libcups makes on the first
// TLS connection, kept in the state folder ("ssl", mode 0700). Clients on
// this machine keep using http:// and ipp://; a browser that follows an
// https:// link asks once whether to trust the certificate.
#pragma once

#include <string>

/// Points libcups's server credentials at `state_dir`/ssl (made when
/// missing); false when the folder cannot be made.
bool use_own_tls_credentials(const std::string& state_dir);
