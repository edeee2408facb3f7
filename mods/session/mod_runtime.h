// Services the mod runtime offers to the front end; what the machine asks of it
// is declared in runtime/ext/mod_hooks.h.
#pragma once
#include <cstdint>

#include <filesystem>
#include <string>
#include <vector>

#include "mods/session/mod_guest_memory.h"
#include "runtime/ext/mod_hooks.h"
#include "runtime/include/cpu_state.h"

extern "C" {
// After every successful state restore: the plan's RAM writes again, under the
// guard, and the plug-ins' save-state callbacks.
void mod_runtime_on_savestate_loaded(void);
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
// A plug-in's answer to mod_runtime_disc_request, also in the plug-in interface
// (mods/session/mod_plugin_devices.h).
void psx_mod_set_disc_request_provider(int (*provider)(int* disc));
// Once per SPU output block, through the SPU's PCM overlay.
void mix_plugin_pcm(int16_t* samples, uint32_t frames);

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

namespace Kelvane {
// Test seam: the fingerprint a plan would give (null or "" = no plan).
void mod_runtime_set_fingerprint_for_test(const char* text);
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
// The game the mods target and the entry their plan waits for, once a disc
// chosen after start-up brings them; before the launch commit only.
void mod_runtime_set_game(const std::string& game_id, uint32_t entry_pc);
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
}  // namespace Kelvane
