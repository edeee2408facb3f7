// BIOS modules built on the user's machine until the rebuild host exists: no
// folder can build one, no image is known, nothing is cached.
#include "runtime/overlay/bios_module.h"

#include <cstdio>

extern "C" int psx_bios_module_supported(const char*) { return 0; }
extern "C" int psx_bios_module_known_id(uint32_t, uint64_t, const char**) { return 0; }
extern "C" int psx_bios_module_is_cached(const char*, const char*) { return 0; }
extern "C" const PsxBiosBackend* psx_bios_module_acquire(const char*, const char*, int, char* err, size_t err_size) {
    if (err && err_size) std::snprintf(err, err_size, "building BIOS modules is not available in this build");
    return nullptr;
}
