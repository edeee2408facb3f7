// Setters through which mods and built-in plug-ins change the front end's
// presentation and session values, and the renderer-facing switches. Each
// setter checks its arguments whole before it changes anything.
#include "frontend/frontend_services.h"

#include <cstdio>
#include <vector>

#include "frontend/frontend_state.h"
#include "frontend/present/present_cadence.h"
#include "frontend/present/present_rumble.h"
#include "frontend/present/present_video.h"
#include "render/gl/gl_host.h"
#include "render/gl/present/gl_present.h"
#include "runtime/config/run_settings.h"
#include "runtime/core/timing/video_timing.h"
#include "runtime/gpu/core/gpu_backend.h"
#include "runtime/patches/widescreen.h"
#include "runtime/state/netplay.h"
#include "runtime/state/rewind.h"
#include "runtime/state/savestate.h"

namespace Kelvane {
// psx_mod_set_host_rumble replaces this record whole, so the switch, strength and VBlank stamp
// always come from one call. Both the per-boot reset and the power-on reset zero it.
ModRumbleRequest g_mod_rumble;
}  // namespace Kelvane

using namespace Kelvane;

std::string g_bezel_path;

extern "C" {
// No callback, initial mode 1, not config-capable: the same triple that both resets restore. A
// null callback means no mod has set a policy, because the setter refuses null.
PsxModControllerPolicy g_mod_controller_policy = {nullptr, 1, 0};
uint32_t g_direct_shortcut_allowed = 0;
int g_mod_texfilter = -1;
// Signed with -1 for "not set", because 0 is a real request: multiplier 0 asks for uncapped loads
// and divisor 0 for the instant rate. The setters' upper bounds keep their casts from unsigned
// from ever producing a negative.
int32_t g_mod_load_accel_multiplier = -1, g_mod_load_accel_release_frames = -1;
int32_t g_mod_disc_speed_divisor = -1, g_mod_disc_instant_rate = -1;
}

namespace {

// Outlives the per-boot reset, which does not touch it; just the power-on reset and the test
// helper empty it.
std::vector<PsxModFrameHook> s_frame_hooks;

// n:d with both 1..99 and no narrower than 4:3.
bool aspect_ok(uint32_t n, uint32_t d) { return n >= 1 && n <= 99 && d >= 1 && d <= 99 && n * 3 >= d * 4; }

// Vsync would tie presents to the display's refresh, which defeats a rate chosen by a mod. The
// change lasts for the session: apply_baseline writes the recorded vsync value back at the next
// per-boot reset.
void force_vsync_off() {
    run_settings_change(0, [&](Kelvane::RunSettings& rs) { rs.video.vsync = 0; });
    mod_runtime_note_vsync_forced_off();
}

}  // namespace

extern "C" int psx_mod_set_fixed_display_aspect(uint32_t num, uint32_t den) {
    // The ratio test is done in integers: 4:3 just passes (12 against 12), 16:9 passes (48 against
    // 36) and 5:4 fails (15 against 16). The 1..99 limits are tested first, so the products cannot
    // overflow.
    if (!aspect_ok(num, den)) {
        std::fprintf(stderr, "kelvane: mod rejected invalid display aspect %u:%u\n", num, den);
        return 0;
    }
    // The fixed aspect and the adaptive view exclude each other, so adaptive_view is cleared in
    // the same change that stores the new terms.
    run_settings_change(0, [&](Kelvane::RunSettings& rs) {
        rs.video.aspect_num = int(num);
        rs.video.aspect_den = int(den);
        rs.widescreen.adaptive_view = 0;
    });
    std::printf("kelvane: mod selected fixed display aspect %u:%u\n", num, den);
    return 1;
}

extern "C" int psx_mod_set_adaptive_display_aspect(uint32_t max_num, uint32_t max_den) {
    // 0:0 stands for "no upper limit". A single zero term, such as 16:0, is not unlimited and
    // fails aspect_ok.
    const bool unlimited = max_num == 0 && max_den == 0;
    if (!unlimited && !aspect_ok(max_num, max_den)) {
        std::fprintf(stderr, "kelvane: mod rejected invalid adaptive display aspect %u:%u\n", max_num, max_den);
        return 0;
    }
    run_settings_change(0, [&](Kelvane::RunSettings& rs) {
        rs.widescreen.adaptive_view = 1;
        rs.widescreen.adaptive_max_num = int(max_num);
        rs.widescreen.adaptive_max_den = int(max_den);
    });
    // A fit from an earlier adaptive view is stale: the next refresh fits anew.
    g_present_cadence.adaptive_num = g_present_cadence.adaptive_den = 0;
    // The fixed aspect was not changed above; it is printed as the shape the view starts from
    // until a fit replaces it.
    const int n = run_settings().video.aspect_num, d = run_settings().video.aspect_den;
    if (unlimited)
        std::printf(
            "kelvane: mod selected adaptive display aspect (initial %d:%d, fit to window, no upper aspect limit)\n", n,
            d);
    else
        std::printf("kelvane: mod selected adaptive display aspect (initial %d:%d, range 4:3 through %u:%u)\n", n, d,
                    max_num, max_den);
    return 1;
}

extern "C" int psx_mod_set_native_vblank_rate(uint32_t fps) {
    // 0 means uncapped; otherwise the rate must be 60..1000. This also keeps the division below
    // away from zero.
    if (fps != 0 && (fps < 60 || fps > 1000)) {
        std::fprintf(stderr, "kelvane: mod rejected invalid native VBlank rate %u FPS\n", fps);
        return 0;
    }
    // Besides selecting the mode, this flag tells apply_baseline that the two periods below were
    // replaced, so that the next per-boot reset puts the recorded ones back.
    run_settings_change(0, [&](Kelvane::RunSettings& rs) { rs.present.native_vblank_rate = 1; });
    const double period = fps ? 1000.0 / fps : 0.0;
    // Guest and pacer get the same period so that they stay in step: 120 FPS gives 8.3333 ms for
    // both, and 0 FPS gives a period of 0.
    g_present_cadence.guest_frame_period_ms = g_present_cadence.pacer_period_ms = period;
    // At exactly 60 the user's vsync choice stands; it is switched off just for faster or uncapped
    // rates.
    if (fps == 0 || fps > 60) force_vsync_off();
    if (fps == 0)
        std::printf("kelvane: mod selected uncapped native guest VBlank pacing\n");
    else
        std::printf("kelvane: mod selected native guest VBlank pacing at %u FPS (%.4f ms/frame)\n", fps, period);
    return 1;
}

extern "C" int psx_mod_set_frame_interpolation(uint32_t rate) {
    // 0 asks for the display's own refresh rate and is stored as 0; other rates must lie in
    // 60..1000.
    if (rate != 0 && (rate < 60 || rate > 1000)) {
        std::fprintf(stderr, "kelvane: mod rejected invalid interpolated frame rate %u FPS\n", rate);
        return 0;
    }
    run_settings_change(0, [&](Kelvane::RunSettings& rs) { rs.video.renderer = 1; });
    // Done for each accepted rate, 60 included, unlike the native VBlank setter, which leaves
    // vsync alone at 60.
    force_vsync_off();
    run_settings_change(0, [&](Kelvane::RunSettings& rs) {
        rs.present.frame_interpolation = 1;
        rs.present.frame_interpolation_fps = int(rate);
    });
    if (rate)
        std::printf("kelvane: mod selected presentation-only temporal blending at %u presents/s; guest timing remains "
                    "stock (no motion vectors)\n",
                    rate);
    else
        std::printf("kelvane: mod selected display-refresh presentation-only temporal blending; guest timing remains "
                    "stock (no motion vectors)\n");
    return 1;
}

extern "C" int psx_mod_set_frame_interpolation_blend(uint32_t mode) {
    static const char* const k_names[] = {"linear crossfade", "motion-adaptive clarity",
                                          "hold (render passes supply in-between frames)"};
    // The bound also protects the k_names lookup below, which has exactly three rows for modes 0,
    // 1 and 2.
    if (mode > 2) {
        std::fprintf(stderr, "kelvane: mod rejected invalid frame-interpolation blend %u\n", mode);
        return 0;
    }
    run_settings_change(RUN_SETTINGS_INTERPOLATION_BLEND,
                        [&](Kelvane::RunSettings& rs) { rs.present.frame_interpolation_blend = int(mode); });
    std::printf("kelvane: frame-interpolation blend = %s\n", k_names[mode]);
    return 1;
}

extern "C" int psx_mod_set_frame_interpolation_source(uint32_t source) {
    // 0 samples at every guest VBlank, 1 at guest frame flips. The per-boot reset returns both
    // source and blend to 0.
    if (source > 1) {
        std::fprintf(stderr, "kelvane: mod rejected invalid frame-interpolation source %u\n", source);
        return 0;
    }
    run_settings_change(0, [&](Kelvane::RunSettings& rs) { rs.present.frame_interpolation_source = int(source); });
    std::printf("kelvane: frame-interpolation source = %s\n", source ? "guest frame flips" : "every guest VBlank");
    return 1;
}

extern "C" int psx_mod_set_auto_skip_fmv(int flag) {
    // Other nonzero values are refused rather than read as true, so the stored setting is exactly
    // 0 or 1.
    if (flag != 0 && flag != 1) {
        std::fprintf(stderr, "kelvane: mod rejected invalid auto-skip-FMV value %d\n", flag);
        return 0;
    }
    run_settings_change(0, [&](Kelvane::RunSettings& rs) { rs.movies.auto_skip = flag; });
    std::printf("kelvane: mod %s automatic FMV skipping\n", flag ? "enabled" : "disabled");
    return 1;
}

extern "C" int psx_mod_set_bezel_artwork(const char* path) {
    if (!path || !path[0]) {
        std::fprintf(stderr, "kelvane: mod rejected empty bezel artwork path\n");
        return 0;
    }
    // The string keeps its own copy, so the caller's buffer may go away after the call. The
    // per-boot reset clears it, so a mod has to select its artwork again for each session.
    g_bezel_path = path;
    run_settings_change(0, [&](Kelvane::RunSettings& rs) { rs.video.renderer = 1; });
    std::printf("kelvane: mod selected bezel artwork %s\n", path);
    return 1;
}

extern "C" int psx_mod_set_load_acceleration(uint32_t multiplier, uint32_t release_frames) {
    if (multiplier > 1024 || release_frames > 60) {
        std::fprintf(stderr, "kelvane: mod rejected load acceleration (multiplier %u, release frames %u)\n", multiplier,
                     release_frames);
        return 0;
    }
    // Just recorded here. frontend_apply_mod_load_acceleration turns the pair into live turbo
    // values at the end of the per-boot reset, so the call has to come during plug-in activation,
    // after reset_mod_owned has cleared the old request.
    g_mod_load_accel_multiplier = int32_t(multiplier);
    g_mod_load_accel_release_frames = int32_t(release_frames);
    return 1;
}

extern "C" int psx_mod_set_disc_speed(uint32_t divisor, uint32_t budget) {
    // Two forms are accepted: a divisor of 1..1024, where the budget is ignored, or divisor 0 with
    // an instant budget of 1..256. Divisor 0 with budget 0 names neither form and is refused.
    const bool ok = (divisor >= 1 && divisor <= 1024) || (divisor == 0 && budget >= 1 && budget <= 256);
    if (!ok) {
        std::fprintf(stderr, "kelvane: mod rejected disc speed (divisor %u, instant budget %u)\n", divisor, budget);
        return 0;
    }
    g_mod_disc_speed_divisor = int32_t(divisor);
    // One form is in force at a time. Divisor 4 with budget 9 stores 4 and -1; divisor 0 with
    // budget 9 stores 0 and 9.
    g_mod_disc_instant_rate = divisor ? -1 : int32_t(budget);
    return 1;
}

extern "C" int psx_mod_set_controller_mode_override(uint32_t player, uint32_t mode) {
    if (player != 0 || (mode != 1 && mode != 2)) {
        std::fprintf(stderr, "kelvane: mod rejected controller-mode override (player %u, mode %u)\n", player, mode);
        return 0;
    }
    // Held until the end of the per-boot reset, which copies it to the caller's pad mode when it
    // is above 0.
    g_mod_controller_mode_override = int(mode);
    return 1;
}

extern "C" int psx_mod_set_controller_presentation_policy(uint32_t player, PsxControllerPolicyFn policy,
                                                          uint32_t initial_mode, uint32_t config_capable) {
    if (!policy || player != 0 || (initial_mode != 1 && initial_mode != 2)) {
        std::fprintf(stderr, "kelvane: mod rejected controller-presentation policy (player %u, initial mode %u)\n",
                     player, initial_mode);
        return 0;
    }
    // Stored as one value, so callback, mode and capability always match. The capability is
    // reduced to 0 or 1.
    g_mod_controller_policy = {policy, int32_t(initial_mode), config_capable ? 1 : 0};
    return 1;
}

extern "C" int psx_mod_set_host_rumble(uint32_t player, int enabled, uint32_t strength) {
    // Just player 0, the first player, is served. Below, a request dropped because of netplay
    // still answers 1, so a mod cannot mistake it for a refusal.
    if (player != 0) return 0;
    // A re-simulated frame or a remote port must not shake the local pad.
    if (psx_netplay_active() && (psx_netplay_is_resimulating() || psx_netplay_local_port() != 0)) return 1;
    // Stamped with the rumble VBlank count, which the 8-VBlank window is measured in.
    g_mod_rumble = {enabled != 0, uint8_t(strength > 255 ? 255 : strength), true, g_rumble_vblank};
    return 1;
}

extern "C" int psx_mod_set_texture_filter(int mode) {
    if (mode < 0 || mode > 2) return 0;
    // The stored value marks the filter as the mod's choice, while the call below makes it take
    // effect at once. The per-boot reset undoes both, storing -1 and passing the configured filter
    // to the renderer.
    g_mod_texfilter = mode;
    gr_set_texture_filter(mode);
    return 1;
}

extern "C" int psx_mod_set_widescreen_hud_size(int size) {
    if (size != 0 && size != 1) return 0;
    gpu_ws_set_auto_ui_proportional(size);
    return 1;
}

extern "C" int psx_mod_allow_direct_shortcut(uint32_t shortcut) {
    if (shortcut > 3) return 0;
    // One bit per shortcut number, added to those already allowed: shortcuts 0 and 2 together give
    // 5. No call takes a single bit back; the resets clear the whole mask.
    g_direct_shortcut_allowed |= 1u << shortcut;
    return 1;
}

extern "C" int psx_mod_set_rewind_blocked(int flag) {
    psx_rewind_set_title_blocked(flag);
    // The answer is the block state read back, not an accepted-or-refused result as in the setters
    // above. The save-state setter below works the same way.
    return psx_rewind_title_blocked();
}

extern "C" int psx_mod_set_savestate_blocked(int flag) {
    savestate_set_title_blocked(flag);
    return savestate_title_blocked();
}

extern "C" void mod_register_frame_hook(PsxModFrameHook hook) {
    // A null hook is ignored. Duplicates are kept, so a hook registered twice runs twice per pass.
    if (hook) s_frame_hooks.push_back(hook);
}

extern "C" void mod_frame_hooks_clear_for_test(void) { s_frame_hooks.clear(); }

extern "C" void psx_mod_run_frame_hooks(void) {
    // Indexed, with the size read again at each step, because a hook may register another one
    // while the list runs. Growing the vector would invalidate an iterator; here the new hook
    // simply runs in the same pass.
    for (size_t i = 0; i < s_frame_hooks.size(); ++i) s_frame_hooks[i]();
}

extern "C" int psx_video_set_scanlines(int on, float strength) {
    run_settings_change(RUN_SETTINGS_SCANLINES, [&](Kelvane::RunSettings& rs) {
        rs.video.scanlines = on != 0 ? 1 : 0;
        // A strength outside 0..1, or NaN, keeps the stored one, so a caller can switch the lines
        // on or off without knowing the strength, for instance by passing -1.
        if (strength >= 0.0f && strength <= 1.0f) rs.video.scanline_strength = strength;
    });
    return present_video_scanlines_answer();
}

extern "C" int psx_video_get_scanlines(float* strength) {
    if (strength) *strength = run_settings().video.scanline_strength;
    return run_settings().video.scanlines ? 1 : 0;
}

extern "C" int psx_smooth_60fps_set(int flag) {
    run_settings_change(0, [&](Kelvane::RunSettings& rs) { rs.video.smooth_60fps = flag ? 1 : 0; });
    return run_settings().video.smooth_60fps;
}
extern "C" int psx_presentation_fast_forward(void) { return g_present_cadence.fast_forward_active; }

extern "C" void frontend_services_power_on_reset(void) {
    g_bezel_path.clear();
    // Just the stored mark is reset here; the renderer gets the configured filter back in
    // reset_presentation_mods at the next boot.
    g_mod_texfilter = -1;
    g_mod_load_accel_multiplier = g_mod_load_accel_release_frames = -1;
    g_mod_disc_speed_divisor = g_mod_disc_instant_rate = -1;
    g_mod_rumble = {};
    g_mod_controller_policy = {nullptr, 1, 0};
    g_direct_shortcut_allowed = 0;
    s_frame_hooks.clear();
    // Also drops the recorded baseline, so the next per-boot reset counts as the first one again.
    frontend_session_power_on_reset();
}
