// Dispatch entry: runs guest code at a program counter.
#pragma once
#include <cstdint>

struct CPUState;

extern "C" {
extern int g_psx_dispatch_depth;  // nesting depth of the dispatch loop
extern int g_psx_call_bail;       // a nested guest call is being unwound

// Runs guest code from pc through the active BIOS backend.
void psx_dispatch(CPUState* cpu, uint32_t pc);
// Dispatch entry and BIOS backend registry.

// A BIOS image as the registry describes it.
struct PsxBiosImage {
    uint32_t kbless_ram_lo;
    uint32_t kbless_ram_hi;
    uint32_t kbless_rom_off;
    uint32_t shell_entry_phys;
    uint32_t deliver_event_ret;
    uint32_t size;
    uint32_t crc32;
    uint32_t image_wordsum;
    const char* sha256;
    const char* image_id;
    uint32_t bundled;
};

// Copy of the active backend's image record (all zero before activation).
extern PsxBiosImage psx_bios_image;
// Last dispatch-table key run.
extern uint32_t g_debug_current_func_addr;

// Dispatchable kernel address in RAM and the [start, end) of its function.
struct PsxKernelBody {
    uint32_t entry;
    uint32_t start;
    uint32_t end;
};
struct PsxKernelPatchRange {
    uint32_t start;
    uint32_t end;
};
// Copies of the active backend's kernel tables.
extern const PsxKernelBody* psx_bios_kernel_bodies;
extern uint32_t psx_bios_kernel_body_count;
extern const PsxKernelPatchRange* psx_bios_kernel_patch_ranges;
extern uint32_t psx_bios_kernel_patch_range_count;

// Runs a guest function from pc until it returns to stop_pc.
void psx_dispatch_call(CPUState* cpu, uint32_t pc, uint32_t stop_pc);
// Compiled game code: 1 when the compiled function for pc ran.
int psx_dispatch_game_compiled(CPUState* cpu, uint32_t pc);
int psx_game_text_native_ok(uint32_t pc);
int psx_game_text_native_ok_full(uint32_t pc);
int psx_game_is_function_entry(uint32_t pc);
int psx_game_address_in_text(uint32_t address);
extern uint64_t g_psx_bail_first;
extern uint64_t g_psx_bail_resolved;
extern uint64_t g_dispatch_static_hits;
}
