// SPDX-License-Identifier: Apache-2.0
#include "system_printers.h"

#include <string>

#include "printer_delete.h"

namespace {

void collect_name(pappl_printer_t* printer, void* data) {
    static_cast<std::vector<std::string>*>(data)->push_back(papplPrinterGetName(printer));
}

}  // namespace

std::vector<pappl_printer_t*> system_printers(pappl_system_t* system) {
    std::vector<std::string> names;
    papplSystemIteratePrinters(system, collect_name, &names);
    std::vector<pappl_printer_t*> printers;
    for (const std::string& name : names) {
        const std::string resource = "/ipp/print" + printer_web_path(name);
        if (pappl_printer_t* p = papplSystemFindPrinter(system, resource.c_str(), 0, nullptr))
            printers.push_back(p);
    }
    return printers;
}
