// BIOS modules: native BIOS backends that the overlay toolchain builds once
// from the user's own retail dump, kept in a cache beside the executable,
// checked at load and registered with the BIOS backend registry. Everything
// runs on the calling thread; a build blocks until the builder exits.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "runtime/include/psx_bios_module_abi.h"
#include "runtime/include/psx_dispatch_tables.h"

// A retail image a module can be built from. The stem names the cache file and
// is handed to the builder; the label is what users see.
struct PsxBiosKnownImage {
    const char* stem;
    const char* label;
    uint32_t crc32;
};
inline constexpr uint32_t k_psx_bios_known_image_size = 524288;
inline constexpr PsxBiosKnownImage k_psx_bios_known_images[] = {
    {"SCPH1001", "SCPH-1001", 0x37157331u},
    {"SCPH5500", "SCPH-5500", 0xFF3EEB8Cu},
    {"SCPH5501", "SCPH-5501", 0x8D8CB7E4u},
    {"SCPH5552", "SCPH-5552", 0xD786F0B9u},
};

// Where the toolchain beside the executable keeps what a build needs.
struct BiosToolchainProbe {
    char toolchain[1100];
    char python[1100];
    char script[1100];
    char codegen[1100];
    char tcc[1100];
    char compiler[1100];  // named by compiler.txt, or empty
    int tcc_present;
    int gcc_usable;
};

extern "C" {
// Progress of a build: fraction 0..1, -1 for a text alone.
typedef void (*PsxBiosModuleProgressFn)(void* context, float fraction, const char* text);
// Both are process-wide; null turns reporting off.
void psx_bios_module_set_progress(PsxBiosModuleProgressFn fn, void* context);
// The most recent note ("" before the first).
const char* psx_bios_module_last_message(void);

// 1 when a built-in backend is registered and the toolchain beside the
// executable can build modules.
int psx_bios_module_supported(const char* exe_dir);
// The label of a known image, or null (always for a size other than 524,288).
const char* psx_bios_module_known_id(uint32_t crc32, uint64_t size);
// 1 when the module's cache path was written into buf and fits, else 0.
int psx_bios_module_cache_path(const char* exe_dir, const char* stem, uint32_t crc32, char* buf, size_t buf_size);
void psx_bios_module_fill_callbacks(PsxBiosModuleCallbacks* record);
// 1 when the file is a known image whose module exists in the cache.
int psx_bios_module_is_cached(const char* bios_path, const char* exe_dir);
// The registered backend of the module file, or null with the reason in err.
// A loaded module stays loaded for the process.
const PsxBiosBackend* psx_bios_module_load(const char* module_path, char* err, size_t err_size);
// The backend for the image: one already registered, the cached module, or
// (when `build` is nonzero) a freshly built one; null with the reason in err.
const PsxBiosBackend* psx_bios_module_acquire(const char* bios_path, const char* exe_dir, int build, char* err,
                                              size_t err_size);
}

// The toolchain's files for the executable folder; 0 when python, the build
// script or the BIOS tool is missing, or no compiler can be used.
int bios_module_probe_toolchain(const char* exe_dir, BiosToolchainProbe* out);
// The builder's command as an argument vector; its display line (the quoted
// form, at most 6,142 characters) goes to `display`. 0 when that line is too long.
int bios_module_build_command(const BiosToolchainProbe& probe, const char* bios_path, const char* stem,
                              const char* module_path, std::vector<std::string>& argv, std::string& display);
// One builder output line into a progress report (see bios_module.cpp).
void bios_module_report_line(const char* line);
// Test seam: no progress callback, no last message.
void bios_module_reset_for_test(void);
