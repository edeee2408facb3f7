// Dispatch services until the dispatcher is built: no active BIOS backend and
// no compiled game code.
#include "runtime/core/dispatch.h"

PsxBiosImage psx_bios_image = {};
const PsxKernelBody* psx_bios_kernel_bodies = nullptr;
uint32_t psx_bios_kernel_body_count = 0;
const PsxKernelPatchRange* psx_bios_kernel_patch_ranges = nullptr;
uint32_t psx_bios_kernel_patch_range_count = 0;
int g_psx_dispatch_depth = 0;
int g_psx_call_bail = 0;
uint64_t g_psx_bail_first = 0;
uint64_t g_psx_bail_resolved = 0;
uint64_t g_dispatch_static_hits = 0;
uint32_t g_debug_current_func_addr = 0;

extern "C" {
void psx_dispatch(CPUState*, uint32_t) {}
void psx_dispatch_call(CPUState*, uint32_t, uint32_t) {}
int psx_dispatch_game_compiled(CPUState*, uint32_t) { return 0; }
int psx_game_text_native_ok(uint32_t) { return 0; }
int psx_game_text_native_ok_full(uint32_t) { return 0; }
int psx_game_is_function_entry(uint32_t) { return 0; }
int psx_game_address_in_text(uint32_t) { return 0; }
}
