// Records shared by the runtime and the generated code: the game executable's
// dispatch tables and the BIOS backend registry entries. Layout is ABI (BIOS
// module libraries provide backends in this same layout).
#pragma once
#include <cstdint>

#include "runtime/include/cpu_state.h"

extern "C" {

typedef void (*PsxGuestFn)(CPUState* cpu);

// One row per compiled entry or resume point, sorted by address.
struct PsxGameDispatchRow {
    uint32_t address;
    uint32_t resume;       // 0 = function entry, else the row's own address
    uint32_t first_range;  // index into the code-range table
    uint32_t range_count;
    PsxGuestFn fn;
};

struct PsxCodeRange {
    uint32_t start;   // guest address
    uint32_t length;  // bytes
};

// The game executable's tables as one set. Sizes always come from here.
struct PsxGameTables {
    const PsxGameDispatchRow* rows;
    uint32_t row_count;
    const uint16_t* index;  // one entry per instruction word from text_lo; 0 = no row
    uint32_t index_count;
    uint32_t text_lo;  // physical address of the first indexed word
    uint32_t text_hi;  // physical address of the last indexed word (inclusive)
    const PsxCodeRange* ranges;
    uint32_t range_count;
    uint32_t text_page_lo;    // first 4 KB page of the game text (physical)
    uint32_t text_page_span;  // bytes from text_page_lo covered by text pages
};

extern const PsxGameDispatchRow* const k_psx_game_dispatch;
extern const uint32_t k_psx_game_dispatch_count;
extern const uint16_t* const k_psx_game_dispatch_index;
extern const uint32_t k_psx_game_dispatch_index_count;
extern const PsxCodeRange* const k_psx_game_code_ranges;
extern const uint32_t k_psx_game_code_range_count;
// The generated set above bundled together.
extern const PsxGameTables k_psx_game_tables;

// A dispatchable kernel address in RAM and the [start, end) of its function.
struct PsxKernelBody {
    uint32_t entry;
    uint32_t start;
    uint32_t end;
};

struct PsxKernelPatchRange {
    uint32_t start;
    uint32_t end;
};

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

typedef void (*PsxBiosDispatchFn)(CPUState* cpu, uint32_t pc);
typedef void (*PsxBiosDispatchCallFn)(CPUState* cpu, uint32_t pc, uint32_t stop_pc);

struct PsxBiosBackend {
    const PsxBiosImage* image;
    PsxBiosDispatchFn dispatch;
    PsxBiosDispatchCallFn dispatch_call;
    const PsxKernelBody* kernel_bodies;
    uint32_t kernel_body_count;
    const PsxKernelPatchRange* kernel_patch_ranges;
    uint32_t kernel_patch_range_count;
};

// One record of a backend's table of translated functions, sorted by key.
struct PsxBiosDispatchEntry {
    uint32_t key;
    PsxGuestFn fn;
};

// What the dispatch loop needs to know about a backend's translated image.
struct PsxBiosDispatchTable {
    const PsxBiosDispatchEntry* entries;
    uint32_t count;
    // ROM copy of the kernel, looked up under its RAM address.
    uint32_t kernel_rom_lo;
    uint32_t kernel_rom_len;
    uint32_t kernel_ram_lo;
    // Kernel window in RAM whose keys need the kernel bless.
    uint32_t bless_ram_lo;
    uint32_t bless_ram_hi;
    // The shell runs from RAM but is keyed by its ROM address.
    uint32_t shell_ram_lo;
    uint32_t shell_len;
    uint32_t shell_rom_lo;
    // Last route before an address counts as unknown (null = none): runs guest
    // code without a translated body. Returns 1 when it ran and set `pc`.
    int (*run_untranslated)(CPUState* cpu, uint32_t pc, uint32_t stop_pc);
};

extern const PsxBiosBackend* const psx_bios_builtin_registry[];
extern const uint32_t psx_bios_builtin_registry_count;

}  // extern "C"
