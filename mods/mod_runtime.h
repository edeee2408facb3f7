// Services the mod runtime offers to the disc layers, the execution core and the
// front end.
#pragma once
#include <cstdint>

#include <filesystem>
#include <string>
#include <vector>

#include "runtime/include/cpu_state.h"

extern "C" {
int mod_runtime_read_disc_extent(uint32_t lba, int raw, uint8_t* buffer, uint32_t length);
void mod_runtime_patch_disc_sector(uint32_t lba, int raw, uint8_t* buffer, uint32_t length);
uint32_t mod_runtime_disc_extent_start(void);
uint32_t mod_runtime_disc_sector_count(uint32_t image_sectors);
uint32_t mod_runtime_cdda_track_count(void);
uint32_t mod_runtime_cdda_track_start(uint32_t track);
int mod_runtime_read_cdda_sector(uint32_t lba, uint8_t* buffer, uint32_t length, uint32_t* out_lba);

// Non-zero while mods have replaced guest functions.
extern int g_psx_mod_guest_functions;
int psx_mod_dispatch_guest_function(CPUState* cpu, uint32_t pc);

// Guest-function override handler (null = none); non-zero = it ran the function.
typedef int (*PsxFuncOverrideHook)(CPUState* cpu, uint32_t phys);
extern PsxFuncOverrideHook g_psx_func_override_hook;

void mod_runtime_on_dispatch(uint32_t pc);

// The mod runtime's function-entry context, saved around exception delivery.
struct ModFunctionEntryContext {
    void* entry;
    void* override_fn;
};
void mod_runtime_function_entry_context_save(ModFunctionEntryContext* record);
void mod_runtime_function_entry_context_restore(const ModFunctionEntryContext* record);
int psx_mod_function_entry_active(void);
// Nonzero unless an installed netplay support record denies rollback.
int psx_mod_netplay_rollback_supported(void);

// Once per VBlank: counts VBlanks and runs the plug-ins' VBlank hooks.
void mod_runtime_on_vblank(void);
// Bank id of a 9-word textured-triangle packet in mod texture memory, else 0.
uint32_t mod_texture_packet_bank(uint32_t source_addr, const uint32_t* words, uint32_t count);
// Sub-pixel positions (x0, y0, x1, y1, x2, y2) and perspective weights of such a packet.
int mod_texture_packet_precision(uint32_t source_addr, float* out_weights3, float* out_positions6);
// Hooks the interpreter and the dispatcher call.
extern uint32_t g_psx_mod_instruction_hooks;     // non-zero while instruction hooks exist
extern uint32_t g_psx_mod_function_entry_hooks;  // non-zero while function-entry hooks exist
int psx_mod_function_entry(CPUState* cpu, uint32_t pc);
void psx_mod_instruction(uint32_t* regs, uint32_t pc, uint32_t word);
uint32_t psx_mod_memory_address(uint32_t* regs, uint32_t pc, uint32_t word, uint32_t address);

// A disc file's LBA and size on the disc the mod runtime has mounted; 1, or 0
// with both outs zeroed.
int psx_mod_disc_file_extent(const char* name, int32_t* out_lba, int32_t* out_size);
// Named counters of the plug-in interface: the name pointer is kept (callers
// pass literals); at most 128 names, later ones go to one overflow total.
uint64_t psx_mod_counter_add(const char* name, uint32_t increment);
uint64_t psx_mod_counter_value(const char* name);  // 0 for a name never counted
// A guest byte as the plug-ins see it.
uint8_t psx_mod_read_byte(uint32_t address);

// The title's netplay profile: null while no mod registers one.
struct PSXModNetplayProfile {
    const char* settings_package_id;  // null or empty: names no package
    int deterministic_boot;           // netplay boots fast, without BIOS HLE or the intro
};
const PSXModNetplayProfile* psx_mod_netplay_profile(void);
// What the netplay profile allows and needs, and the mods' resolution request.
int psx_mod_netplay_renderer_allowed(int renderer);
int psx_mod_netplay_requires_texture_banks(void);
int psx_mod_internal_resolution_request(void);

// The mods' enhancement requests; -1 in a field keeps the game's value.
struct PsxHostEnhRequests {
    int32_t crt_present, screen_kind, scanlines, scanline_strength_pct;
    int32_t image_present, antialiasing, texture_filter, fmv_filter;
    int32_t enhanced_audio;
    int32_t rewind, rewind_depth, rewind_interval;
    int32_t resolution_present, internal_resolution;
};
void psx_host_enh_requests(PsxHostEnhRequests* out);
// The front end's appliers, called when mods change their requests in play.
void psx_host_enh_set_live_applier(void (*fn)(void));
void psx_host_enh_set_resolution_applier(void (*fn)(void));

// The front end's callbacks: a heartbeat after long disc-file reads, and the
// mounted disc's path and index (null clears).
void mod_runtime_set_progress_hook(void (*hook)(void));
void mod_runtime_set_mounted_disc_resolver(const char* (*path)(void), int (*number)(void));
}

namespace KelvaneV4 {
// The resolved mod plan's fingerprint; empty when no plan is in force.
const std::string& mod_runtime_fingerprint();
// Test seam: the fingerprint a plan would give (null or "" = no plan).
void mod_runtime_set_fingerprint_for_test(const char* text);
// A disc file's whole sectors (zero after its end), its LBA and size; false
// with "name: reason" in `error` when it cannot be read.
bool mod_runtime_read_disc_file_sectors(const std::string& name, uint32_t size_limit, std::vector<uint8_t>& out,
                                        uint32_t& lba, uint32_t& size, std::string* error);
// The private disc image the active mods derived from the stock disc; empty when none.
std::string mod_runtime_effective_disc_path();
// The mods folder of the session; empty before initialisation.
const std::filesystem::path& mod_runtime_root();
// The save-state scope of the committed plan: empty (shared with the unmodded
// game) or 64 hex digits; false with `error` set when none can be formed.
bool mod_runtime_savestate_scope(std::string& scope, std::string& error);
// Loads the mods under `mods_root` for the game; false with `error` set when
// the mod runtime cannot start (the run goes on without mods).
bool mod_runtime_initialize(const std::filesystem::path& mods_root, const std::string& game_id, uint32_t entry_pc,
                            const std::string& exe_path, std::string& error);
void mod_runtime_set_netplay_content_negotiation(bool on);
void mod_runtime_set_hide_hidden_features(bool on);
// Fixes the mod set for the boot of `disc`; false with `error` set when the
// selected mods cannot launch. `local_launch`: the front end's or the
// launcher's launch (saves state.toml), not a netplay commit.
bool mod_runtime_commit(const std::string& disc, std::string& error, bool local_launch);
}  // namespace KelvaneV4
