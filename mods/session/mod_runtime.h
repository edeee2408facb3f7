// Services the mod runtime offers to the disc layers, the execution core and the
// front end.
#pragma once
#include <cstdint>

#include <filesystem>
#include <string>
#include <vector>

#include "mods/session/mod_guest_memory.h"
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

// Every guest dispatch: the first of the plan's entry function applies the
// plan's RAM writes.
void mod_runtime_on_dispatch(uint32_t pc);
// After every successful state restore: the plan's RAM writes again, under the
// guard, and the plug-ins' save-state callbacks.
void mod_runtime_on_savestate_loaded(void);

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

// Once per VBlank: counts VBlanks and runs the plug-ins' VBlank hooks.
void mod_runtime_on_vblank(void);
// Bank id of a 9-word textured-triangle packet in mod texture memory, else 0.
uint32_t mod_texture_packet_bank(uint32_t source_addr, const uint32_t* words, uint32_t count);
// Sub-pixel positions (x0, y0, x1, y1, x2, y2) and perspective weights of such a packet.
int mod_texture_packet_precision(uint32_t source_addr, float* out_weights3, float* out_positions6);
// Hooks the interpreter and the dispatcher call, each behind its published count.
extern int g_psx_mod_instruction_hooks;     // instruction and memory-address hooks
extern int g_psx_mod_function_entry_hooks;  // function-entry and filter hooks, the game's netplay ones too
// 1 when a hook finished the guest function (the program counter is then ra).
int psx_mod_function_entry(CPUState* cpu, uint32_t address);
// Before each fetched instruction; a hook that moves the program counter aborts.
void psx_mod_instruction(CPUState* cpu, uint32_t address, uint32_t instruction);
// For each load and store: the effective address to use.
uint32_t psx_mod_memory_address(CPUState* cpu, uint32_t address, uint32_t instruction, uint32_t effective_address);
// The game's own netplay hooks: 1 when added or already there, 0 refused.
int psx_game_register_netplay_function_entry(uint32_t address, void (*entry)(CPUState* cpu, uint32_t address));
int psx_game_register_netplay_function_filter(uint32_t address, int (*filter)(CPUState* cpu, uint32_t address));
// From inside a function-entry hook: end the guest function at ra; 1 or 0.
int psx_mod_finish_function(CPUState* cpu);
int psx_mod_game_started(void);

// Resets plug-in sessions, arms the plan's overrides, runs the activation
// callbacks and builds the hook tables; at the start of every game session.
void mod_runtime_activate_plugins(void);
// The last arming failure's text, or null when activation armed everything.
const char* mod_runtime_activation_error(void);
// Once per presented frame: a plug-in's disc change request (disc number in
// *disc, 0 when none).
int mod_runtime_disc_request(int* disc);
// Once per SPU output block, through the SPU's PCM overlay.
void mix_plugin_pcm(int16_t* samples, uint32_t frames);

// A disc file's LBA and size on the disc the mod runtime has mounted; 1, or 0
// with both outs zeroed.
int psx_mod_disc_file_extent(const char* name, int32_t* out_lba, int32_t* out_size);

// A title mod's netplay profile, a plug-in ABI record: the registry keeps the
// caller's pointer, so the record and its texts live as long as the process.
struct PSXModNetplayProfile {
    const char* plugin_id;  // the simulation plug-in; required
    const char* version;    // 1 to 63 bytes
    int32_t rollback_supported;
    int32_t savestates_supported;
    int32_t requires_boot_skip;
    uint32_t aspect_mask;  // bit 0 4:3, bit 1 16:9, bit 2 21:9
    const char* renderer_plugin_id;  // null or not empty
    uint32_t (*state_digest)(void);  // optional
    int32_t requires_texture_banks;
    const char* settings_package_id;  // with settings_feature_id, or neither
    const char* settings_feature_id;
    const char* renderer_option_id;  // with renderer_option_value, or neither
    const char* renderer_option_value;
};
// 1 registered (or the same record again), 0 invalid or another one is there.
int psx_mod_register_netplay_profile(const PSXModNetplayProfile* profile);
// The registered record, or null.
const PSXModNetplayProfile* psx_mod_netplay_profile(void);
const char* psx_mod_netplay_version(const char* fallback);
int psx_mod_netplay_rollback_supported(void);
int psx_mod_netplay_set_active(int active);
int psx_mod_netplay_is_active(void);
uint32_t psx_mod_netplay_session_id(uint32_t base);
// 0 or 64 hex digits (stored in lower case); 1 stored, 0 refused.
int psx_mod_netplay_set_options_identity(const char* identity);
// `base` empty or 64 hex digits; writes 64 digits (or the base without a
// profile) and a NUL into `out` (65 bytes); 0 refused.
int psx_mod_netplay_content_identity(const char* base, char* out);
// Aspects 0 (4:3), 1 (16:9), 2 (21:9); 1 stored, 0 refused.
int psx_mod_netplay_set_aspect(int aspect);
int psx_mod_netplay_aspect(void);
int psx_mod_netplay_requires_texture_banks(void);
// The front end's renderer number: 0 software, 1 OpenGL, 2 Vulkan.
int psx_mod_netplay_renderer_allowed(int renderer);
// The mods' resolution request.
int psx_mod_internal_resolution_request(void);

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
// A disc file's whole sectors as the guest reads them, its LBA and size
// (also on failures after the lookup); false with "name: reason" in `error`
// when it cannot be read.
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
bool mod_runtime_netplay_content_negotiation();
void mod_runtime_set_hide_hidden_features(bool on);
// Fixes the mod set for the boot of `disc`; false with `error` set when the
// selected mods cannot launch. `local_launch`: the front end's or the
// launcher's launch (saves state.toml), not a netplay commit.
bool mod_runtime_commit(const std::string& disc, std::string& error, bool local_launch);

// Netplay commits, chosen by the front end in this order: the title commit
// while a profile is registered, the own-view commit without content
// negotiation, the host's offer when the lobby has a match, else the direct
// commit. `error` (optional) receives the reason of a false result.
// An empty committed plan and no profile session; always true.
bool mod_runtime_clear_for_netplay(std::string* error);
bool mod_runtime_commit_netplay(const std::string& disc, std::string* error);
bool mod_runtime_commit_for_netplay(const std::string& disc, std::string* error);
bool mod_runtime_commit_for_direct_netplay(const std::string& disc, std::string* error);
bool mod_runtime_commit_netplay_view(const std::string& disc, std::string* error);
// The player's own selection back after a match.
void mod_runtime_end_netplay();
}  // namespace KelvaneV4
