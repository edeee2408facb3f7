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
}
