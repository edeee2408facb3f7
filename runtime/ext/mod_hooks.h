// Mod hooks of the machine: what the disc layers, the execution core, the GPU
// core, the save states and the renderer ask of the mod runtime. mods/ implements every
// function here; the machine includes nothing of mods/. The hook counts are
// plain globals so the hot paths test them inline.
#pragma once
#include <cstddef>
#include <cstdint>

#include <string>
#include <vector>

#include "runtime/include/cpu_state.h"

extern "C" {

// ---- the effective disc ---------------------------------------------------------

// The disc image layer reads through these: the data extents the mods append
// after the stock image, their patches of stock sectors and their audio tracks.
int mod_runtime_read_disc_extent(uint32_t lba, int raw, uint8_t* buffer, uint32_t length);
void mod_runtime_patch_disc_sector(uint32_t lba, int raw, uint8_t* buffer, uint32_t length);
uint32_t mod_runtime_disc_extent_start(void);
uint32_t mod_runtime_disc_sector_count(uint32_t image_sectors);
uint32_t mod_runtime_cdda_track_count(void);
uint32_t mod_runtime_cdda_track_start(uint32_t track);
int mod_runtime_read_cdda_sector(uint32_t lba, uint8_t* buffer, uint32_t length, uint32_t* out_lba);

// A disc file's LBA and size on the disc the mod runtime has mounted; 1, or 0
// with both outs zeroed.
int psx_mod_disc_file_extent(const char* name, int32_t* out_lba, int32_t* out_size);

// ---- guest functions the mods replaced --------------------------------------------

// Non-zero while mods have replaced guest functions.
extern int g_psx_mod_guest_functions;
int psx_mod_dispatch_guest_function(CPUState* cpu, uint32_t pc);

// Guest-function override handler (null = none); non-zero = it ran the function.
typedef int (*PsxFuncOverrideHook)(CPUState* cpu, uint32_t phys);
extern PsxFuncOverrideHook g_psx_func_override_hook;

// Every guest dispatch: the first of the plan's entry function applies the
// plan's RAM writes.
void mod_runtime_on_dispatch(uint32_t pc);

// ---- function-entry and instruction hooks -----------------------------------------

// Hooks the interpreter and the dispatcher call, each behind its published count.
extern int g_psx_mod_instruction_hooks;     // instruction and memory-address hooks
extern int g_psx_mod_function_entry_hooks;  // function-entry and filter hooks, the game's netplay ones too
// 1 when a hook finished the guest function (the program counter is then ra).
int psx_mod_function_entry(CPUState* cpu, uint32_t address);
// Before each fetched instruction; a hook that moves the program counter aborts.
void psx_mod_instruction(CPUState* cpu, uint32_t address, uint32_t instruction);
// For each load and store: the effective address to use.
uint32_t psx_mod_memory_address(CPUState* cpu, uint32_t address, uint32_t instruction, uint32_t effective_address);

// The plug-in hook context, saved by whoever re-enters guest code from inside a
// hook or may leave it by a long jump, and restored afterwards.
struct ModFunctionEntryContext {
    int depth;           // function-entry and filter callbacks in progress
    const void* plugin;  // the plan plug-in whose callback runs, or null
    CPUState* cpu;       // the CPU state that callback may act on, or null
    int finished;        // 1 once the callback called psx_mod_finish_function
};
void mod_runtime_function_entry_context_save(ModFunctionEntryContext* record);
void mod_runtime_function_entry_context_restore(const ModFunctionEntryContext* record);
int psx_mod_function_entry_active(void);

// ---- VBlank -------------------------------------------------------------------------

// Once per VBlank: counts VBlanks and runs the plug-ins' VBlank hooks.
void mod_runtime_on_vblank(void);

// ---- texture packet banks -------------------------------------------------------------

// Bank id of a 9-word textured-triangle packet in mod texture memory, else 0.
uint32_t mod_texture_packet_bank(uint32_t source_addr, const uint32_t* words, uint32_t count);
// Sub-pixel positions (x0, y0, x1, y1, x2, y2) and perspective weights of such a packet.
int mod_texture_packet_precision(uint32_t source_addr, float* out_weights3, float* out_positions6);

// ---- guest memory and counters ----------------------------------------------------------

// Inside a host-output scope of a netplay view session reads peek without
// device action (0 where nothing answers).
uint8_t psx_mod_read_byte(uint32_t address);
// 1 inside a host-output scope of a netplay view session, else 0.
int psx_mod_host_output_scope(void);
// Named event counters. The name pointer is kept, not copied: pass string
// literals or other text that lives for the whole process. At most 128 names;
// amounts under later names only add to the overflow total.
void psx_mod_counter_add(const char* name, uint32_t amount);

// ---- netplay profile answers --------------------------------------------------------------

// Whether the registered title profile allows rollback, and save states while
// its session is active; 1 without a profile.
int psx_mod_netplay_rollback_supported(void);
int psx_mod_netplay_savestates_supported(void);
// The profile's own state digest while its session is active, folded into the
// machine's.
int psx_mod_netplay_has_state_digest(void);
uint32_t psx_mod_netplay_state_digest(void);

}  // extern "C"

namespace Kelvane {
// The resolved mod plan's fingerprint; empty when no plan is in force.
const std::string& mod_runtime_fingerprint();
// A disc file's whole sectors as the guest reads them, its LBA and size
// (also on failures after the lookup); false with "name: reason" in `error`
// when it cannot be read.
bool mod_runtime_read_disc_file_sectors(const std::string& name, uint32_t size_limit, std::vector<uint8_t>& out,
                                        uint32_t& lba, uint32_t& size, std::string* error);
}  // namespace Kelvane

// ---- asked by the renderer ------------------------------------------------------------

extern "C" {
// Guest memory for the motion sets, under the same host-output rule as the
// byte read: writes inside such a scope are dropped.
uint16_t psx_mod_read_half(uint32_t address);
uint32_t psx_mod_read_word(uint32_t address);
void psx_mod_write_half(uint32_t address, uint16_t value);
void psx_mod_write_word(uint32_t address, uint32_t value);

// The live override, else the committed selection's value or the default.
// 0 with `out` empty when absent, empty or too long for `capacity`.
int psx_mod_option_value(const char* package, const char* feature, const char* option, char* out, size_t capacity);
}  // extern "C"
