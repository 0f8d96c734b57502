// SPDX-License-Identifier: Apache-2.0
// "kvprinterapp delete": PAPPL 1.3's own sub-command asks the printer for its
// printer-id first, and PAPPL 1.3 answers 0 for every printer, so it always
// failed ("Unable to get information for printer: successful-ok"). This one
// deletes through the printer's delete page instead, as a browser does:
// it reads the form's session value, then confirms. The server checks who
// asks as for any administration: over the control socket for root and the
// admin group, over IPP ("-u printer-uri") for an admin.
#pragma once

#include <string>
#include <string_view>

/// Deletes `printer` (from "-d") of the server at the control socket of
/// `base_name`, or the printer of `printer_uri` (from "-u") when it is not
/// empty; the exit status of the command, with the reason on standard error.
int delete_printer(std::string_view base_name, const std::string& printer,
                   const std::string& printer_uri);
