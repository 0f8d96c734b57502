// SPDX-License-Identifier: Apache-2.0
// PAPPL's own device schemes: libpappl exports the functions that register
// them but installs no header for them; the declarations below match PAPPL
// 1.3 (pappl/device-private.h). PAPPL registers all of them the first time
// a device is used, unless a scheme was registered before; kvprinterapp
// registers its own "file" scheme first and then these.
#pragma once

extern "C" {
void _papplDeviceAddNetworkSchemes(void);
void _papplDeviceAddUSBScheme(void);
}
