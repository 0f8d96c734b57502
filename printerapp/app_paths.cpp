// SPDX-License-Identifier: Apache-2.0
#include "app_paths.h"

#include <cstdlib>

namespace {

// Supplies the program's paths, with an environment variable, unless unset or empty, overriding a
// built-in default for the first three.
std::string from_env(const char* name, const char* fallback) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0' ? value : fallback;
}

}  // namespace

const AppPaths& app_paths() {
    // Built on the first call; later environment changes have no effect. Values follow the field
    // order of AppPaths.
    static const AppPaths paths{
        from_env("KVPRINTERAPP_MODEL_DIR", KV_PRINTERAPP_PPD_DIR),
        from_env("KVPRINTERAPP_FILTER", KV_PRINTERAPP_FILTER),
        from_env("KVPRINTERAPP_RASTERPDL", KV_RASTERPDL_PATH),
        KV_CUPS_SERVERBIN,
        KV_PRINTERAPP_STATE_DIR,
        KV_PRINTERAPP_SPOOL_DIR,
        KV_PRINTERAPP_PORT,
    };
    return paths;
}
