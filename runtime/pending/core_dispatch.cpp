// Dispatch services until the dispatcher is built: nothing runs.
#include "runtime/core/dispatch.h"

int g_psx_dispatch_depth = 0;
int g_psx_call_bail = 0;

extern "C" void psx_dispatch(CPUState*, uint32_t) {}
// Registry state until the dispatcher is built: no backend is active.

PsxBiosImage psx_bios_image = {};
uint32_t g_debug_current_func_addr = 0;

// Kernel tables, calls and compiled game lookup until the dispatcher is built:
// no kernel bodies, no compiled game code.
const PsxKernelBody* psx_bios_kernel_bodies = nullptr;
uint32_t psx_bios_kernel_body_count = 0;
const PsxKernelPatchRange* psx_bios_kernel_patch_ranges = nullptr;
uint32_t psx_bios_kernel_patch_range_count = 0;
uint64_t g_psx_bail_first = 0;
uint64_t g_psx_bail_resolved = 0;
uint64_t g_dispatch_static_hits = 0;
extern "C" void psx_dispatch_call(CPUState*, uint32_t, uint32_t) {}
extern "C" int psx_dispatch_game_compiled(CPUState*, uint32_t) { return 0; }
extern "C" int psx_game_text_native_ok(uint32_t) { return 0; }
extern "C" int psx_game_text_native_ok_full(uint32_t) { return 0; }
extern "C" int psx_game_is_function_entry(uint32_t) { return 0; }
extern "C" int psx_game_address_in_text(uint32_t) { return 0; }
