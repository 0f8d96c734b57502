// SPDX-License-Identifier: Apache-2.0
#include "system_printers.h"

namespace {

void collect(pappl_printer_t* printer, void* data) {
    static_cast<std::vector<pappl_printer_t*>*>(data)->push_back(printer);
}

}  // namespace

std::vector<pappl_printer_t*> system_printers(pappl_system_t* system) {
    std::vector<pappl_printer_t*> printers;
    // PAPPL calls collect once per printer with this vector's address, so a system without
    // printers gives an empty vector.
    papplSystemIteratePrinters(system, collect, &printers);
    return printers;
}
