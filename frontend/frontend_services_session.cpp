// Session glue of the front-end services: the per-boot reset, save-state
// feedback, the disc-inserted hook, the callbacks for the mod runtime and the
// guest-cycle-scale gate, and the debug server's read-outs.
#include <cstdio>
#include <cstring>

#include "runtime/config/run_settings.h"
#include "runtime/diag/hooks.h"
#include "frontend/frontend_services.h"
#include "frontend/frontend_state.h"
#include "frontend/host/host_osd_blit.h"
#include "frontend/host/keybinds.h"
#include "frontend/host/local_mouse.h"
#include "frontend/host/pad_pipeline.h"
#include "frontend/present/present_cadence.h"
#include "frontend/present/present_fastforward.h"
#include "mods/session/mod_runtime.h"
#include "runtime/cdrom/drive/cdrom.h"
#include "runtime/config/user_settings.h"
#include "runtime/core/memory/memory.h"
#include "runtime/core/timing/cycles_scale.h"
#include "runtime/devices/sio/memcard.h"
#include "runtime/gpu/core/gpu_backend.h"
#include "runtime/host/host_osd.h"
#include "runtime/patches/pgxp.h"
#include "runtime/patches/site_patches.h"
#include "runtime/patches/widescreen.h"
#include "runtime/patches/widescreen/ws_sites.h"
#include "runtime/patches/widescreen/ws_tags.h"
#include "runtime/state/rewind.h"
#include "runtime/state/savestate.h"

using namespace Kelvane;

extern "C" {
// Host times from the host_osd_ticks_ms clock, set together after a successful load. 0 lies in the
// past and so guards nothing.
uint64_t g_savestate_input_guard_min_until = 0;
uint64_t g_savestate_input_guard_max_until = 0;
}

namespace {

// Values a mod may change for one session, recorded at the first per-boot reset.
struct ModBaseline {
    // False until the first per-boot reset has recorded the values. frontend_per_boot_reset also
    // reads it to tell a first boot from a later one.
    bool valid;
    int vsync;
    int frame_interpolation;
    int interpolation_fps;
    int auto_skip_fmv;
    // Both in milliseconds. They are written back just when a native VBlank rate had replaced
    // them.
    double guest_frame_ms, host_frame_ms;
};
ModBaseline s_baseline;

// Drops what the last session's mods asked for. It has to run before the plug-ins are activated:
// run later, it would wipe the requests they have just made.
void reset_mod_owned() {
    g_mod_controller_mode_override = -1;
    mod_controller_source_reset();
    mod_pad_transform_reset();
    g_direct_shortcut_allowed = 0;
    g_mod_rumble = {};
    g_p1_claimed_buttons = 0;
    psx_rewind_set_title_blocked(0);
    savestate_set_title_blocked(0);
    g_mod_controller_policy = {nullptr, 1, 0};
    g_mod_load_accel_multiplier = g_mod_load_accel_release_frames = -1;
    g_mod_disc_speed_divisor = g_mod_disc_instant_rate = -1;
    // Returns to the configured choice, since a mod's load acceleration may have changed the live
    // value. frontend_apply_mod_load_acceleration can override it again later in the same reset.
    run_settings_change(
        0, [&](Kelvane::RunSettings& rs) { rs.audio.turbo_sink = rs.audio.turbo_sink_configured ? 1 : 0; });
    // With no mod request, the per-boot reset ends with these values: multiplier 0, 6 release
    // frames and turbo loads off.
    g_present_fastforward.load_wall_multiplier = 0;
    g_present_fastforward.load_release_frames = 6;
    run_settings_change(0, [&](Kelvane::RunSettings& rs) { rs.loads.turbo_loads = 0; });
    psx_mod_internal_resolution_reset();
    // Removing the codec here means that one found active after activation was installed by this
    // session's mods, which the netplay check relies on.
    memcard_set_extension_codec(nullptr, nullptr);
    psx_local_mouse_clear();
    psx_keybinds_clear_session_players();
}

// The first call records the values and later calls write them back. It must precede plug-in
// activation, or the first recording would take in a mod's changes and restore those at each later
// boot.
void apply_baseline() {
    if (!s_baseline.valid) {
        s_baseline = {true,
                      run_settings().video.vsync,
                      run_settings().present.frame_interpolation,
                      run_settings().present.frame_interpolation_fps,
                      run_settings().movies.auto_skip,
                      g_present_cadence.guest_frame_period_ms,
                      g_present_cadence.pacer_period_ms};
    } else {
        run_settings_change(0, [&](Kelvane::RunSettings& rs) {
            rs.video.vsync = s_baseline.vsync;
            rs.present.frame_interpolation = s_baseline.frame_interpolation;
            rs.present.frame_interpolation_fps = s_baseline.interpolation_fps;
            rs.movies.auto_skip = s_baseline.auto_skip_fmv;
            // The periods are touched just when the last session chose a native rate; otherwise
            // the current pacing stays. The flag has to be read here because the last step of this
            // function clears it.
            if (rs.present.native_vblank_rate) {
                g_present_cadence.guest_frame_period_ms = s_baseline.guest_frame_ms;
                g_present_cadence.pacer_period_ms = s_baseline.host_frame_ms;
            }
        });
    }
    run_settings_change(0, [&](Kelvane::RunSettings& rs) { rs.present.native_vblank_rate = 0; });
}

// Returns presentation hooks and switches to their defaults before activation. `first` must be the
// state from before apply_baseline, which marks the baseline valid.
void reset_presentation_mods(bool first) {
    g_mod_texfilter = -1;
    gr_set_texture_filter(run_settings().video.texture_filtering);
    // On the first boot these three are left alone, so a RAM size request or texture-bank setting
    // made before it survives. Later boots clear them so that they do not carry over from the
    // previous session.
    if (!first) {
        psx_ram_reset_size_request();
        psx_mod_set_texture_bank_resolver(nullptr);
        psx_mod_set_texture_bank_batching(0);
    }
    // The limit returns to 16:9 along with the switch, so an adaptive limit from the last session
    // cannot linger.
    run_settings_change(0, [&](Kelvane::RunSettings& rs) {
        rs.widescreen.adaptive_view = 0;
        rs.widescreen.adaptive_max_num = 16;
        rs.widescreen.adaptive_max_den = 9;
    });
    // Back to the configured HUD size, not to a fixed default, because
    // psx_mod_set_widescreen_hud_size may have overridden it.
    gpu_ws_set_auto_ui_proportional(g_ws_auto_ui_proportional_cfg ? 1 : 0);
    psx_mod_set_world_scene_predicate(nullptr);
    gpu_ws_set_native_scene_predicate(nullptr);
    psx_mod_set_retained_scene_predicate(nullptr);
    psx_mod_set_native_wide_projection_correction(0);
    gpu_ws_set_adaptive_backdrop_preload(0);
    psx_mod_set_draw_distance_clamp(0);
    psx_mod_immediate_reset();
    psx_mod_set_guest_cycle_scale_gate(0);
    g_bezel_path.clear();
    run_settings_change(0, [&](Kelvane::RunSettings& rs) {
        rs.present.frame_interpolation_blend = rs.present.frame_interpolation_source = 0;
    });
    psx_pgxp_session_reset();
    psx_host_enh_reset();
    render_pass_reset_session();
}

}  // namespace

namespace Kelvane {

bool frontend_check_immediate_session(void) {
    // Meaningful just after the immediate session has begun and the plug-ins have run, since they
    // are what selects the patches.
    if (psx_mod_immediate_session_valid()) return true;
    std::fprintf(stderr, "kelvane: immediate-selector enhancements are offline-only\n");
    return false;
}

bool frontend_apply_savestate_scope(bool have, const std::string& scope, const std::string& error) {
    // A missing scope is never offered to the save states, because the test stops at `have`. A
    // scope can therefore fail in two ways, and the message below tells them apart.
    if (have && savestate_set_content_scope(scope.c_str())) return true;
    // Replaces the scope of an earlier session, so save states are not left filed under it after
    // this failure.
    savestate_set_content_scope("invalid");
    std::fprintf(stderr, "kelvane: cannot establish save-state scope: %s\n",
                 !have ? error.c_str() : "the save states refused it");
    return false;
}

int frontend_netplay_profile_aspect(const PSXModNetplayProfile* profile, int chosen) {
    // The 0..2 range matches the three rows of k_aspects in the caller, which uses the result as
    // an index once it is not negative.
    if (!profile || profile->aspect_mask == 0 || chosen < 0 || chosen > 2) return -1;
    return chosen;
}

// Order matters throughout: old mod values are cleared, the baseline is restored, the plug-ins are
// activated, and then their requests are checked and applied. On a false return the steps already
// taken are not undone; the next call starts again from the resets.
bool frontend_per_boot_reset(bool netplay, int* pad_mode) {
    // Read before apply_baseline, which sets the flag; afterwards each boot would look like a
    // later one.
    const bool first = !s_baseline.valid;
    // Long mod work must not look like a starved guest.
    mod_runtime_set_progress_hook(starvation_watchdog_heartbeat);
    reset_mod_owned();
    apply_baseline();
    reset_presentation_mods(first);
    gpu_ws_set_local_view_only(netplay && Kelvane::mod_runtime_netplay_view_active() ? 1 : 0);
    // Comes before activation, so the session kind is already set when the plug-ins select
    // immediate patches.
    psx_mod_immediate_begin_session(netplay ? 1 : 0);
    mod_runtime_activate_plugins();
    // An error ends the reset before overrides, scope or aspect are set up, so the session does
    // not start with half of its mods.
    if (const char* error = mod_runtime_activation_error()) {
        std::fprintf(stderr, "kelvane: %s\n", error);
        return false;
    }
    func_override_install();
    if (!frontend_check_immediate_session()) return false;
    std::string scope, scope_error;
    const bool have_scope = Kelvane::mod_runtime_savestate_scope(scope, scope_error);
    if (!frontend_apply_savestate_scope(have_scope, scope, scope_error)) return false;
    // reset_mod_owned removed the old codec, so an active one comes from a mod of this session.
    if (netplay && memcard_extension_codec_active()) {
        std::fprintf(stderr, "kelvane: selected mod uses extended memory cards, which are unsupported in netplay\n");
        return false;
    }
    if (netplay) {
        static const uint32_t k_aspects[3][2] = {{4, 3}, {16, 9}, {21, 9}};
        // The commit chose the aspect (the match's, else this player's).
        const int aspect = frontend_netplay_profile_aspect(psx_mod_netplay_profile(), psx_mod_netplay_aspect());
        // Runs after activation and through the ordinary setter, so the match's aspect replaces
        // one a plug-in chose and switches the adaptive view off. Aspect 1 gives 16:9; -1 leaves
        // the plug-ins' choice.
        if (aspect >= 0) psx_mod_set_fixed_display_aspect(k_aspects[aspect][0], k_aspects[aspect][1]);
        apply_netplay_local_viewport_aspect(true);
    }
    // The unset mark -1 fails this test, so the caller's pad mode stays as it was. A null pad_mode
    // is allowed.
    if (g_mod_controller_mode_override > 0 && pad_mode) *pad_mode = g_mod_controller_mode_override;
    frontend_apply_mod_load_acceleration();
    return true;
}

void frontend_apply_mod_load_acceleration(void) {
    const int32_t multiplier = g_mod_load_accel_multiplier, release = g_mod_load_accel_release_frames;
    // -1 means no request. 0 must pass, since it asks for uncapped loads.
    if (multiplier < 0) return;
    run_settings_change(0, [&](Kelvane::RunSettings& rs) { rs.loads.turbo_loads = 1; });
    g_present_fastforward.load_wall_multiplier = multiplier;
    g_present_fastforward.load_release_frames = release;
    // Just a multiplier above 1 turns the turbo sink on: 4 stores 1, while 1 and uncapped 0 store
    // 0. This replaces the configured value that reset_mod_owned put back.
    run_settings_change(0, [&](Kelvane::RunSettings& rs) { rs.audio.turbo_sink = multiplier > 1 ? 1 : 0; });
    if (multiplier == 0)
        std::printf("kelvane: mod selected uncapped load acceleration (%d release frames)\n", release);
    else
        std::printf("kelvane: mod selected %dx load acceleration (%d release frames)\n", multiplier, release);
}

void frontend_on_disc_inserted(void* context, int disc, const char* path) {
    auto* c = static_cast<DiscInsertedContext*>(context);
    // Without a context nothing is remembered, but the on-screen message still appears.
    if (c) {
        if (c->disc_number) *c->disc_number = disc;
        // These pointers lead to the boot code's own variables, so they must outlive the hook. A
        // null path is stored as an empty one.
        if (c->disc_path_text) *c->disc_path_text = path ? path : "";
        if (c->disc_path) *c->disc_path = path ? path : "";
        if (!c->settings_path.empty()) {
            // The whole file is loaded, changed and saved, so the other settings in it are kept.
            // When it has a syntax error nothing is written, which leaves the user's text as it
            // is.
            Kelvane::UserSettings s = Kelvane::load_user_settings(c->settings_path);
            if (!s.syntax_error) {
                s.has_disc_selected = true;
                s.disc_selected = disc;
                s.has_disc_path = true;
                s.disc_path = path ? path : "";
                // Without a game id the entry is marked absent, so the disc is not tied to an
                // empty name.
                s.has_disc_game = !c->game_id.empty();
                s.disc_game = c->game_id;
                Kelvane::save_user_settings(c->settings_path, s);
            }
        }
    }
    char text[64];
    std::snprintf(text, sizeof text, "Disc %d inserted", disc);
    host_osd_push(text, 2500);
}

}  // namespace Kelvane

extern "C" const char* psx_frontend_mounted_disc_path(void) { return cdrom_disc_roster_path(cdrom_disc_selected()); }
extern "C" int psx_frontend_mounted_disc_number(void) { return cdrom_disc_selected(); }

extern "C" uint32_t gcs_gate_read_ram(uint32_t address, uint32_t width) {
    const uint8_t* ram = memory_get_ram_ptr();
    // Answers 0 when RAM is not there yet. The size test matters too: with size 0 the mask below
    // would become all ones and let the address through unchanged.
    if (!ram || g_psx_ram_size == 0 || width == 0) return 0;
    // The gate registers only aligned 1, 2 and 4-byte reads; the mask keeps
    // anything else inside RAM as well.
    if (width > 4) width = 4;
    uint32_t value = 0;
    // Builds the value lowest byte first, as the console stores it: bytes 34 12 read as 0x1234.
    // The mask needs a RAM size that is a power of two. With 2 MB, 0x80010000 becomes offset
    // 0x10000, and a read running past the end wraps to the start.
    for (uint32_t i = 0; i < width; ++i) value |= uint32_t(ram[(address + i) & (g_psx_ram_size - 1)]) << (8 * i);
    return value;
}

extern "C" void psx_frontend_on_savestate_notify(int is_load, int slot, int succeeded) {
    char text[64];
    if (succeeded && !is_load) {
        psx_savestate_menu_note_slots_changed();
        // Numbered as the menu, the slot files and the debug server number it.
        std::snprintf(text, sizeof text, "Saved slot %02d", slot);
    } else if (succeeded) {
        psx_local_mouse_reset();
        const uint64_t now = host_osd_ticks_ms();
        // A load at 10,000 ms sets the marks to 10,090 and 10,700. Failed loads and saves leave
        // them alone.
        g_savestate_input_guard_min_until = now + 90;
        g_savestate_input_guard_max_until = now + 700;
        std::snprintf(text, sizeof text, "Loaded slot %02d", slot);
    } else {
        std::snprintf(text, sizeof text, is_load ? "Load failed slot %02d" : "Save failed slot %02d", slot);
    }
    host_osd_push(text, 2000);
}

extern "C" void psx_frontend_on_savestate_refused(int, int, const char* text) { host_osd_push(text, 3000); }

extern "C" void debug_get_fmv_config(int* skip, int* total_table, int* movie_id, int* no_xa_hold, const char** path) {
    if (skip) *skip = run_settings().movies.auto_skip ? 1 : 0;
    if (total_table) *total_table = int(run_settings().movies.skip_total_table);
    if (movie_id) *movie_id = int(run_settings().movies.skip_movie_id);
    if (no_xa_hold) *no_xa_hold = run_settings().movies.skip_no_xa_hold;
    // The pointer leads into g_active_config_path and is good just until that string changes. An
    // empty path gives the text "(null)", never a null pointer.
    if (path) *path = g_active_config_path.empty() ? "(null)" : g_active_config_path.c_str();
}

// Each formatting call may report more than it wrote; the offset never passes
// the buffer's end, so later calls get no room instead of a pointer past it.
extern "C" int stack_profile_json(char* buffer, size_t size) {
    // With no room even for the terminator, nothing can be written.
    if (!buffer || size == 0) return 0;
    size_t at = 0;
    // snprintf reports the length it wanted, so the sum is cut back to the terminator's place:
    // with size 100, a report of 120 leaves `at` at 99, and the next call has one byte, enough for
    // a terminator. A negative result adds nothing.
    auto put = [&](int n) {
        if (n > 0) at += size_t(n);
        if (at > size - 1) at = size - 1;
    };
    put(std::snprintf(buffer, size,
                      "{\"now\":{\"f\":%u,\"kb\":%u},\"max_kb\":%u,\"stride\":%u,\"count\":%u,\"samples\":[",
                      g_stack_frame_now, g_stack_used_now_kb, g_stack_used_max_kb, unsigned(PSX_STACK_PROF_STRIDE),
                      g_stack_prof_seq < PSX_STACK_PROF_SAMPLES ? g_stack_prof_seq : unsigned(PSX_STACK_PROF_SAMPLES)));
    const uint32_t count = g_stack_prof_seq < PSX_STACK_PROF_SAMPLES ? g_stack_prof_seq : PSX_STACK_PROF_SAMPLES;
    // The oldest sample still held. After 600 samples count is 512 and first is 88, so the loop
    // reads rows 88 to 511 and then 0 to 87.
    const uint32_t first = g_stack_prof_seq - count;
    // A sample takes at most 33 characters, with two ten-digit numbers and the comma. 48 free
    // bytes therefore hold it together with the closing brackets and the terminator. In a small
    // buffer the list may end early, with fewer samples than "count" says.
    for (uint32_t i = 0; i < count && size - at >= 48; ++i) {
        const StackProfSample& s = g_stack_prof[(first + i) % PSX_STACK_PROF_SAMPLES];
        put(std::snprintf(buffer + at, size - at, "%s{\"f\":%u,\"kb\":%u}", i ? "," : "", s.frame, s.kb));
    }
    put(std::snprintf(buffer + at, size - at, "]}"));
    return int(at);
}

extern "C" void frontend_session_power_on_reset(void) {
    // An invalid baseline makes the next per-boot reset record the current values instead of
    // restoring old ones.
    s_baseline = {};
    g_savestate_input_guard_min_until = g_savestate_input_guard_max_until = 0;
}
