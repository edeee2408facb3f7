// Process-wide presentation and session values of the front end and the small
// entry points through which mods, built-in plug-ins, the renderer, the save
// states and the debug server change or read them. Emulation thread only.
#pragma once
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include "frontend/host/host_input_services.h"  // PsxControllerPolicyFn
#include "mods/mod_host.h"                      // the setters the built-ins call
#include "mods/session/mod_plugin_devices.h"    // the texture-bank switches the reset clears
#include "mods/session/mod_runtime.h"           // mod_runtime_on_savestate_loaded
#include "runtime/host/host_present.h"         // psx_presentation_fast_forward

namespace Kelvane {

// The mod's rumble request for player 1.
struct ModRumbleRequest {
    bool enabled;
    uint8_t strength;
    bool pending;
    uint64_t vblank;
};
extern ModRumbleRequest g_mod_rumble;

}  // namespace Kelvane

// Mod-owned values kept here until their reader takes them; every other value a
// setter changes lives with the code that reads it (the presenter's cadence,
// aspect, interpolation and turbo globals).
extern std::string g_bezel_path;  // empty: none
extern "C" {
extern int g_mod_texfilter;  // -1 none, else 0..2 over the user's filter
// Hot keys whose single-button gamepad shortcut needs no Back modifier.
extern uint32_t g_direct_shortcut_allowed;
// Load acceleration and disc speed a mod asked for: -1 each when not set.
extern int32_t g_mod_load_accel_multiplier, g_mod_load_accel_release_frames;
extern int32_t g_mod_disc_speed_divisor, g_mod_disc_instant_rate;
}

extern "C" {
// ---- setters for mods and built-in plug-ins: 1 accepted, 0 refused -----------
int psx_mod_set_fixed_display_aspect(uint32_t num, uint32_t den);
int psx_mod_set_adaptive_display_aspect(uint32_t max_num, uint32_t max_den);
int psx_mod_set_native_vblank_rate(uint32_t fps);
int psx_mod_set_auto_skip_fmv(int flag);
// The bezel, load-acceleration and disc-speed setters: mods/mod_host.h.
int psx_mod_set_controller_mode_override(uint32_t player, uint32_t mode);
int psx_mod_set_controller_presentation_policy(uint32_t player, PsxControllerPolicyFn policy, uint32_t initial_mode,
                                               uint32_t config_capable);
int psx_mod_set_host_rumble(uint32_t player, int enabled, uint32_t strength);
int psx_mod_set_texture_filter(int mode);
int psx_mod_set_widescreen_hud_size(int size);
int psx_mod_allow_direct_shortcut(uint32_t shortcut);
int psx_mod_set_rewind_blocked(int flag);
int psx_mod_set_savestate_blocked(int flag);
typedef void (*PsxModFrameHook)(void);
void mod_register_frame_hook(PsxModFrameHook hook);
// Empties the hook list (tests).
void mod_frame_hooks_clear_for_test(void);
// Calls every registered frame hook in registration order (once per presented frame).
void psx_mod_run_frame_hooks(void);

// ---- renderer and menu switches ----------------------------------------------
int psx_video_set_scanlines(int on, float strength);
int psx_video_get_scanlines(float* strength);
int psx_smooth_60fps_set(int flag);

// ---- debug-server read-outs and input injection -------------------------------
void debug_get_fmv_config(int* skip, int* total_table, int* movie_id, int* no_xa_hold, const char** path);
// Writes the stack profile as JSON into `buffer` (never past `size` bytes,
// always terminated when size > 0); returns the length written.
int stack_profile_json(char* buffer, size_t size);
// Pushes SDL events as if the host had produced them; they pass the same
// window and device checks as real input. 1 when queued.
int psx_debug_push_host_key(const char* key_name, int down);
int psx_debug_push_host_button(const char* button_name, int down);
int psx_debug_push_host_mouse(int x, int y, int wheel);
// A fixed display aspect (both terms 1..99, no narrower than 4:3) or, with
// adaptive set, the adaptive aspect's limit; 1 when taken.
int psx_debug_display_aspect(unsigned num, unsigned den, int adaptive);
// Resizes the main window; 0 without one or with a side outside 64..16,384.
int psx_debug_window_size(int w, int h);
// The debug-key toggles are not part of this build: writes why into state
// and answers 0.
int psx_debug_toggle_key(int key, char* state, int size);

// ---- callbacks handed out by the start-up sequence ------------------------------
const char* psx_frontend_mounted_disc_path(void);
int psx_frontend_mounted_disc_number(void);
uint32_t gcs_gate_read_ram(uint32_t address, uint32_t width);

// ---- save-state feedback ------------------------------------------------------
void psx_frontend_on_savestate_notify(int is_load, int slot, int succeeded);
void psx_frontend_on_savestate_refused(int op, int slot, const char* text);
// Input guard after a load (host milliseconds), read by the pause and menu loops.
extern uint64_t g_savestate_input_guard_min_until;
extern uint64_t g_savestate_input_guard_max_until;

// ---- save-state and rewind browsers (owned by the save-state code) ------------
void psx_savestate_menu_note_slots_changed(void);
int psx_savestate_menu_overlay_image(const uint32_t** pixels, int* width, int* height);
int psx_rewind_needs_present(void);
int psx_rewind_overlay_image(const uint32_t** pixels, int* width, int* height);
float psx_rewind_slide(void);

// The values, rumble, frame hooks, baseline and turbo values back to start-up.
void frontend_services_power_on_reset(void);
}

namespace Kelvane {

// The per-boot reset before each session: mod-owned values back to their
// defaults, the baseline restored, the mod set applied. False when the session
// must not start (the reason is on standard error). `pad_mode` receives the
// controller mode override when one is set (else it is left alone).
bool frontend_per_boot_reset(bool netplay, int* pad_mode);

// The disc-inserted hook's user data: the front end's disc variables and the
// settings file that remembers the disc.
struct DiscInsertedContext {
    int* disc_number;
    std::string* disc_path_text;
    std::filesystem::path* disc_path;
    std::filesystem::path settings_path;
    std::string game_id;  // the game the remembered disc belongs to
};
// Given to psx_disc_tray_set_host_hook with a DiscInsertedContext.
void frontend_on_disc_inserted(void* context, int disc, const char* path);

}  // namespace Kelvane

extern "C" {
// Neighbours these entry points tell (owned by the mod runtime and the GL renderer).
void mod_runtime_note_vsync_forced_off(void);
void mod_runtime_activate_plugins(void);
const char* mod_runtime_activation_error(void);
void func_override_install(void);
void psx_mod_internal_resolution_reset(void);
void psx_host_enh_reset(void);
void render_pass_reset_session(void);
void psx_projection_reset_session(void);
// The dynamic-resolution controller holds its level for `seconds`.
void dynres_request_hold(double seconds, const char* reason);
void gl_renderer_invalidate_present(void);
// 1 when the mod netplay profile allows aspect 0 (4:3), 1 (16:9) or 2 (21:9),
// which becomes the chosen one.
int psx_mod_netplay_set_aspect(int aspect);

// The stack profile the present path samples (every 128 frames into a ring of 512).
struct StackProfSample {
    uint32_t frame;
    uint32_t kb;
};
enum : uint32_t { PSX_STACK_PROF_SAMPLES = 512, PSX_STACK_PROF_STRIDE = 128 };
extern uint32_t g_stack_frame_now;
extern uint32_t g_stack_used_now_kb;
extern uint32_t g_stack_used_max_kb;
extern StackProfSample g_stack_prof[PSX_STACK_PROF_SAMPLES];
extern uint32_t g_stack_prof_seq;

// The session half of frontend_services_power_on_reset (baseline, guards).
void frontend_session_power_on_reset(void);

// ---- present path: session reset, loads and its rings --------------------------
// Clears the present path's per-session state; run at each session start.
void present_session_reset(void);
// After a save-state or rewind load, and after a rollback snapshot load.
void psx_frontend_on_savestate_loaded(void);
void psx_frontend_on_rb_snap_loaded(void);
struct LoadTransition;
// 1 and the record when seq is below the total and at most 512 behind it.
int load_transition_get(uint64_t seq, LoadTransition* out);
}

struct PSXModNetplayProfile;
namespace Kelvane {
bool mod_runtime_netplay_view_active();
}  // namespace Kelvane
void apply_netplay_local_viewport_aspect(bool started);

namespace Kelvane {

// Parts of the per-boot reset that decide on their own.
// The immediate-patch check: false (after its line) when a netplay session
// selected an offline-only immediate patch.
bool frontend_check_immediate_session(void);
// The save-state scope: the scope the mod runtime gave (have false: none, with its error)
// goes to the save states; false (after its line) when there is none or the
// save states refuse it, and the scope is then "invalid".
bool frontend_apply_savestate_scope(bool have, const std::string& scope, const std::string& error);
// The display aspect a netplay session with `profile` fixes: `chosen` (the
// aspect chosen before the commit: 0 4:3, 1 16:9, 2 21:9); -1 when there is
// no profile or it names no aspect.
int frontend_netplay_profile_aspect(const PSXModNetplayProfile* profile, int chosen);
// Load acceleration a mod asked for during this reset: the turbo values the
// present's load step reads, with its line; nothing when none was asked for.
void frontend_apply_mod_load_acceleration(void);

// The disc-inserted hook's user data of the last frontend_services_on_boot
// (frontend/startup_services.h).
const DiscInsertedContext& frontend_services_disc_context(void);
}  // namespace Kelvane
