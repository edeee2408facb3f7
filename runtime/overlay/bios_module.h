// BIOS modules: backends built on the user's machine from a known retail dump.
#pragma once
#include <cstddef>
#include <cstdint>

#include "runtime/include/psx_dispatch_tables.h"

extern "C" {
// 1 when BIOS modules can be built in the executable folder.
int psx_bios_module_supported(const char* exe_dir);
// 1 when the CRC-32 and size name a known retail image; *label gets its label.
int psx_bios_module_known_id(uint32_t crc32, uint64_t size, const char** label);
// 1 when a module for the image is already built for the folder.
int psx_bios_module_is_cached(const char* bios_path, const char* exe_dir);
// The built backend, or null with the reason in err.
const PsxBiosBackend* psx_bios_module_acquire(const char* bios_path, const char* exe_dir, int build, char* err,
                                              size_t err_size);
}
