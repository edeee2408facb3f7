// Host display cadence and window aspect: pacer period, swap interval,
// PAL/NTSC retiming, panel probe, initial window size, adaptive view and the
// widescreen projection that follows the display aspect.
#include "frontend/present/present_cadence.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <numeric>

#include "debug/rings/latency_ring.h"
#include "frontend/frontend_services.h"
#include "frontend/host/host_display.h"
#include "frontend/present/present_vblank_services.h"
#include "render/gl/gl_context.h"
#include "render/gl/present/gl_present.h"
#include "render/gl/present/present_sw.h"
#include "runtime/config/run_settings.h"
#include "runtime/core/cpu/gte_precision.h"
#include "runtime/core/dispatch/fntrace.h"
#include "runtime/core/timing/video_timing.h"
#include "runtime/devices/spu/spu_shadow.h"
#include "runtime/gpu/core/gpu.h"
#include "runtime/gpu/core/gpu_backend.h"
#include "runtime/host/env.h"
#include "runtime/patches/widescreen.h"
#include "runtime/patches/widescreen/ws_sites.h"
#include "runtime/state/netplay.h"

namespace {
constexpr double k_ntsc_period_ms = 16.683350016683352;  // 1000 / 59.94
constexpr double k_pal_period_ms = 20.0;
}  // namespace

// Periods here are milliseconds per frame, and zero or less means no pacing. pacer_period_ms
// starts from guest_frame_period_ms but can differ from it slightly: refresh_host_display_cadence
// swaps in the panel's own period when the two rates are close.
PresentCadenceState g_present_cadence;
HostPresentState g_host_present;

HostPresentState* host_present_state(void) { return &g_host_present; }

namespace {

// PSX_* switches; the parsed ones are read once (0 until then).
const EnvFlag s_trust_driver_vsync{"PSX_TRUST_DRIVER_VSYNC", ENV_NONZERO, 0};
int s_refresh_env_read = 0;
double s_env_host_hz = 0.0, s_env_max_hz = 0.0;
int s_ff_env_read = 0;
double s_env_ff = 0.0;  // 0 = fall through to the setting

// Negative asks the host for the desktop bounds, 0 plays a host that can't tell, and a positive
// value hands out s_bounds_w and s_bounds_h.
int s_bounds_override = -1, s_bounds_w = 0, s_bounds_h = 0;

// A nonzero result vouches for the width alone when the override is in force. The height can still
// be 0, which is why clamp_window_aspect tests it separately.
int usable_bounds(int* w, int* h) {
    if (s_bounds_override < 0) return host_display_usable_bounds(w, h);
    *w = s_bounds_w;
    *h = s_bounds_h;
    return s_bounds_override > 0 && s_bounds_w > 0;
}

// Both driver probes go through pointers so that tests can play any vendor and threading mode
// without a GL context.
int (*s_vendor_is_nvidia)(void) = gl_renderer_vendor_is_nvidia;
int (*s_render_thread_active)(void) = gl_renderer_render_thread_active;

bool trust_driver_vsync(void) { return s_trust_driver_vsync.get() == 1; }

// The rates and the speed are parsed once, and again after the switches are re-read.
void forget_parsed_env(void) {
    // Dropping the flags is enough: the old values stay in place until the next read parses the
    // switches again and overwrites them.
    s_refresh_env_read = 0;
    s_ff_env_read = 0;
}

double env_rate(const char* name) {
    return env_real(name, 0.0, std::numeric_limits<double>::denorm_min(), std::numeric_limits<double>::max(),
                    ENV_DECIMAL);
}

void read_refresh_env(void) {
    if (s_refresh_env_read) return;
    env_on_reset(forget_parsed_env);
    s_env_host_hz = env_rate("PSX_HOST_REFRESH_HZ");
    s_env_max_hz = env_rate("PSX_HOST_REFRESH_MAX_HZ");
    s_refresh_env_read = 1;
}

// -1 unlimited, 1..16 a speed, 0 nothing usable.
double read_ff_env(void) {
    if (s_ff_env_read) return s_env_ff;
    env_on_reset(forget_parsed_env);
    // Marked as read before the parsing, so that an unset or unusable switch is remembered too and
    // later calls return the stored 0 at once.
    s_ff_env_read = 1;
    s_env_ff = 0.0;
    const char* v = env_text("PSX_FAST_FORWARD_SPEED");
    if (!v || !v[0]) return s_env_ff;
    static const EnvWord k_unlimited[] = {{"max", 1}, {"MAX", 1}, {"0", 1}};
    int unlimited = 0;
    // The words go before the number because "0" stands for unlimited here and lies outside the 1
    // to 16 range: "0" gives -1, while "8" falls through to the numeric parse and gives 8.
    if (env_parse_word(v, k_unlimited, 3, &unlimited)) return s_env_ff = -1.0;
    return s_env_ff = env_real("PSX_FAST_FORWARD_SPEED", 0.0, 1.0, 16.0, ENV_WHOLE);
}

// The NVIDIA render-thread rule: DWM composes over the driver's vsync.
bool driver_vsync_distrusted(void) {
    // Any one of these exits keeps driver vsync in use. The switch comes first, so it overrules
    // the rest, and the vendor is asked only once a render thread is known to be active.
    if (trust_driver_vsync()) return false;
    if (!g_host_present.gl_active) return false;
    if (g_host_present.window_fullscreen.mode == 2) return false;
    return s_render_thread_active() && s_vendor_is_nvidia();
}

// A missing period reads as 0 Hz instead of dividing by zero, and callers test for a rate above 0
// before they use it. 16.68335 ms gives 59.94 Hz.
double guest_hz(void) {
    return g_present_cadence.guest_frame_period_ms > 0.0 ? 1000.0 / g_present_cadence.guest_frame_period_ms : 0.0;
}
double pacer_hz(void) {
    return g_present_cadence.pacer_period_ms > 0.0 ? 1000.0 / g_present_cadence.pacer_period_ms : 0.0;
}

// 1 and -1 both count as on. The difference matters later, since present_effective_swap_interval
// returns the setting itself as the interval.
bool vsync_setting_on(void) { return run_settings().video.vsync == 1 || run_settings().video.vsync == -1; }

// Each output that is up gets the interval. The SDL renderer is told only on or off, so -1 and 1
// are the same to it.
void push_interval(int interval) {
    if (g_host_present.gl_active) gl_renderer_set_swap_interval(interval);
    if (g_host_present.vk_active) vk_renderer_set_present_mode(interval);
    if (sdl_renderer) host_display_renderer_set_vsync(sdl_renderer, interval != 0);
}

// Cross-multiplied in integers, so unreduced pairs match as well: for 640:480 both sides are 1920.
bool is_4_3(int num, int den) { return 3 * num == 4 * den; }

}  // namespace

// Decides whether the panel's refresh can serve as the guest's clock. That takes vsync that is
// both wanted and believed, a running pacer, a known panel rate close to the guest's, and neither
// interpolation nor netplay, which rule it out whatever the panel does.
bool present_vsync_owns_cadence(void) {
    if (!vsync_setting_on() || g_host_present.vsync_disabled) return false;
    if (driver_vsync_distrusted()) return false;
    // Written as "not greater than zero" so that a NaN period fails the test as well as zero and
    // negative ones.
    if (!(g_present_cadence.pacer_period_ms > 0.0) || run_settings().present.frame_interpolation ||
        g_present_cadence.netplay_vsync_forced_off || psx_netplay_active())
        return false;
    const double guest = guest_hz();
    if (!(g_present_cadence.host_refresh_hz > 0.0) || !(guest > 0.0)) return false;
    // Two percent either way. A 59.94 Hz guest allows about 1.2 Hz, so a 60 Hz panel passes; a 50
    // Hz guest allows 1 Hz, so the same panel fails.
    return std::fabs(g_present_cadence.host_refresh_hz - guest) <= 0.02 * guest;
}

// Returns the interval to give the driver: 0, or the vsync setting as it stands (1 or -1). This is
// looser than present_vsync_owns_cadence, because swaps may be synchronized while the wall-clock
// pacer still sets the speed.
int present_effective_swap_interval(void) {
    if (g_present_cadence.netplay_vsync_forced_off || psx_netplay_active() ||
        run_settings().present.frame_interpolation || g_host_present.vsync_disabled)
        return 0;
    if (driver_vsync_distrusted()) return 0;
    const double pace = pacer_hz();
    // The panel only has to be fast enough. At a 59.94 Hz pace the limit is about 58.7 Hz: a 144
    // Hz panel keeps synchronized swaps, while a 50 Hz one gets 0, since waiting for its refresh
    // would hold the guest below full speed.
    if (vsync_setting_on() && g_present_cadence.host_refresh_hz > 0.0 && pace > 0.0)
        return g_present_cadence.host_refresh_hz >= 0.98 * pace ? run_settings().video.vsync : 0;
    return 0;
}

// Reports the decision and changes nothing. The order of the branches matters: the uncapped case
// must come before the wall-clock lines, which all print a pacer period, and the reasons for
// refusing vsync come before the plain panel-rate messages.
void log_present_cadence(void) {
    const int interval = present_effective_swap_interval();
    if (present_vsync_owns_cadence())
        std::printf("kelvane: present cadence: driver vsync (%.1f Hz panel; wall-clock cap %.4f ms/frame)\n",
                    g_present_cadence.host_refresh_hz, g_present_cadence.pacer_period_ms);
    else if (!(g_present_cadence.pacer_period_ms > 0.0))
        std::printf("kelvane: present cadence: uncapped (no pacer, no vsync)\n");
    else if (run_settings().video.vsync == 0 || run_settings().present.frame_interpolation ||
             g_present_cadence.netplay_vsync_forced_off)
        std::printf("kelvane: present cadence: wall-clock pacer (%.4f ms/frame)\n", g_present_cadence.pacer_period_ms);
    else if (driver_vsync_distrusted())
        std::printf("kelvane: present cadence: wall-clock pacer (%.4f ms/frame); driver vsync off (%s)\n",
                    g_present_cadence.pacer_period_ms, "Windows GL, NVIDIA render thread: DWM composes");
    else if (interval != 0)
        std::printf("kelvane: present cadence: wall-clock pacer (%.4f ms/frame); synchronized swaps on %.0f Hz panel\n",
                    g_present_cadence.pacer_period_ms, g_present_cadence.host_refresh_hz);
    else if (g_present_cadence.host_refresh_hz > 0.0)
        std::printf("kelvane: present cadence: wall-clock pacer (%.4f ms/frame); driver vsync off on %.0f Hz panel\n",
                    g_present_cadence.pacer_period_ms, g_present_cadence.host_refresh_hz);
    else
        std::printf("kelvane: present cadence: wall-clock pacer (%.4f ms/frame); driver vsync off (host refresh "
                    "unknown)\n",
                    g_present_cadence.pacer_period_ms);
}

// For changes while running: works out the interval again, pushes it to the outputs and tells the
// latency ring, so that its samples carry the mode in force. It leaves swap_interval alone;
// apply_present_cadence is the one that stores it.
void present_apply_interval_live(void) {
    const int interval = present_effective_swap_interval();
    push_interval(interval);
    latency_ring_set_present_mode(interval);
}

extern "C" {

int psx_present_vsync_owns_cadence(void) { return present_vsync_owns_cadence() ? 1 : 0; }

void apply_present_cadence(void) {
    const int interval = present_effective_swap_interval();
    push_interval(interval);
    g_present_cadence.swap_interval = interval;
}

// Returns -1 for unlimited, otherwise a speed in steps of 0.1. The switch wins over the setting
// and may go up to 16, while the setting is held to 1 through 5.
double manual_fast_forward_multiplier(void) {
    double x = read_ff_env();
    if (x < 0.0) return -1.0;
    if (x == 0.0) {
        x = run_settings().present.fast_forward_speed;
        // NaN has to be caught before the clamp, because both comparisons there are false for it
        // and would let it through.
        if (!std::isfinite(x)) x = 4.0;
        x = x < 1.0 ? 1.0 : (x > 5.0 ? 5.0 : x);
    }
    // Rounds to the nearest tenth: 2.37 becomes 23.7, then 24.2 with the half added, floors to 24
    // and gives 2.4.
    return std::floor(x * 10.0 + 0.5) / 10.0;
}

// Writes a run of JSON members without the outer braces, for the caller to wrap. Returns 1 only
// when everything fitted; on 0 the buffer may hold a cut-off text that must not be used as JSON.
int psx_display_timing_json(char* out, int size) {
    if (!out || size <= 0) return 0;
    ShadowInfo spu{};
    spu_shadow_get_info(&spu);
    char swaps[2048];
    // Emptied first so that the "swaps" object prints as {} should the renderer write nothing.
    swaps[0] = 0;
    gl_renderer_swap_timing_json(swaps, int(sizeof swaps));
    // guest_hz in the output is the nominal rate of the video standard, not the stored guest
    // period, so it can differ from pacer_hz when another period is in force.
    const int pal = psx_video_timing_is_pal() ? 1 : 0;
    const int n = std::snprintf(
        out, size_t(size),
        "\"pal\":%d,\"guest_hz\":%.6f,\"pacer_hz\":%.6f,\"host_hz\":%.3f,\"vsync_requested\":%d,"
        "\"swap_requested\":%d,\"vsync_owns_clock\":%d,\"fast_forward\":%d,\"spu_hq_enabled\":%d,"
        "\"spu_hq_proven\":%d,\"spu_hq_reverts\":%llu,\"spu_hq_correlation\":%.6f,\"spu_hq_level_ratio\":%.6f,"
        "\"spu_hq_gain\":%.6f,\"fast_forward_target\":%.1f,\"fast_forward_toggle_mode\":%d,\"swaps\":{%s}",
        pal, pal ? 50.0 : 59.94, pacer_hz(), g_present_cadence.host_refresh_hz, run_settings().video.vsync,
        present_effective_swap_interval(), psx_present_vsync_owns_cadence(), g_present_cadence.fast_forward_active,
        int(spu.enabled), int(spu.proven), (unsigned long long)spu.reverts, double(spu.last_corr),
        double(spu.last_ratio), double(spu.gain), manual_fast_forward_multiplier(),
        int(run_settings().present.fast_forward_toggles), swaps);
    return n >= 0 && n < size ? 1 : 0;
}

// Follows a PAL/NTSC switch by the guest. The generation counter makes the usual call a single
// comparison, and it is stored before the other checks so that one switch is handled once.
void sync_guest_cadence_to_video_standard(void) {
    const int generation = int(psx_video_timing_generation());
    if (generation == g_present_cadence.video_timing_generation_seen) return;
    g_present_cadence.video_timing_generation_seen = generation;
    if (run_settings().present.native_vblank_rate) return;
    const bool pal = psx_video_timing_is_pal() != 0;
    const double period = pal ? k_pal_period_ms : k_ntsc_period_ms;
    if (period == g_present_cadence.guest_frame_period_ms) return;
    g_present_cadence.guest_frame_period_ms = period;
    // Set before the window test, so the pacing is right even with no window to probe. With one,
    // the refresh below may replace it with the panel's period.
    g_present_cadence.pacer_period_ms = period;
    std::printf("kelvane: guest video standard %s: pacing %.2f Hz\n", pal ? "PAL" : "NTSC", 1000.0 / period);
    if (g_host_present.window) {
        // Both flags are needed: the display and its rate may be just what they were, yet the
        // match must be judged again because the guest side has changed.
        refresh_host_display_cadence(1, 1);
        log_present_cadence();
    }
    // Comes after the refresh because it passes on the panel rate and the pacer period that the
    // refresh may just have changed.
    if (run_settings().present.frame_interpolation && g_host_present.gl_active)
        gl_renderer_set_interpolation(run_settings().present.frame_interpolation, g_present_cadence.host_refresh_hz,
                                      run_settings().present.frame_interpolation_fps,
                                      1000.0 / g_present_cadence.pacer_period_ms,
                                      run_settings().present.frame_interpolation_blend);
}

// Turns a wanted width into a window size of the given aspect. A width of zero or less asks for a
// default; the incoming height is ignored and overwritten. num and den must both be positive, as
// each is used as a divisor.
void clamp_window_aspect(int* width, int* height, int num, int den) {
    int uw = 0, uh = 0;
    const int requested = *width;
    int w = 0;
    if (usable_bounds(&uw, &uh)) {
        bool clamp = true;
        if (requested <= 0) {
            if (uh > 0) {
                // The default height is a multiple of 240 lines that grows with the desktop, at
                // least double. For 1080 usable lines k is 3, so 16:9 gives 3 * 16 * 240 / 9 =
                // 1280 and the window is 1280x720.
                const int k = uh / 360 > 2 ? uh / 360 : 2;
                w = k * num * 240 / den;
            } else {
                w = num * 480 / den;
                clamp = false;
            }
            // The 640 minimum goes in ahead of the clamp, so a desktop narrower than that can
            // still shrink the window further.
            if (w < 640) w = 640;
        } else {
            w = requested < 640 ? 640 : requested;
            // With no usable height the second clamp below would bring the width down to zero or
            // less, so the request stands.
            if (uh <= 0) clamp = false;
        }
        if (clamp) {
            // Width first, then height, with the aspect kept by changing only the width. On
            // 1920x1040 at 16:9, a width of 1920 would need 1080 lines, so it drops to 1040 * 16 /
            // 9 = 1848, and the final height is 1039.
            if (w > uw) w = uw;
            if (uh < w * den / num) w = uh * num / den;
        }
    } else {
        w = requested > 0 ? requested : num * 480 / den;
        if (w < 640) w = 640;
    }
    *width = w;
    *height = den * w / num;
}

// Probes the panel and chooses the pacer period from it. reprobe skips the once-a-second limit;
// force goes on even when the display and rate are unchanged. A call with neither is cheap enough
// to repeat, and moving the window to another display gets past the limit by itself.
void refresh_host_display_cadence(int force, int reprobe) {
    if (!g_host_present.window) return;
    const uint64_t now = host_display_ticks_ms();
    const int display = host_display_window_display(g_host_present.window);
    const uint64_t last = g_present_cadence.host_refresh_probe_ms;
    // The now >= last test keeps the unsigned subtraction from wrapping if the clock reads earlier
    // than the last probe, as it can with a replaced clock.
    if (!reprobe && last != 0 && now >= last && now - last < 1000 && display == g_present_cadence.host_refresh_display)
        return;
    // 0 means never probed, so a probe at tick 0 is stored as 1.
    g_present_cadence.host_refresh_probe_ms = now ? now : 1;
    double host_hz = 0.0, max_hz = 0.0;
    host_display_probe_refresh(display, &host_hz, &max_hz);
    read_refresh_env();
    // The switches replace the probed rates before the comparison below, so a fixed rate also
    // counts as unchanged on later calls.
    if (s_env_host_hz > 0.0) host_hz = s_env_host_hz;
    if (s_env_max_hz > 0.0) max_hz = s_env_max_hz;
    // The maximum is never kept below the current rate, even if the probe reports a smaller one or
    // none.
    g_present_cadence.host_refresh_max_hz = max_hz > host_hz ? max_hz : host_hz;
    // Differences of up to 0.05 Hz are treated as noise in the probe; without this the pacer would
    // be reset and the log line repeated for them.
    if (!force && display == g_present_cadence.host_refresh_display &&
        std::fabs(host_hz - g_present_cadence.host_refresh_hz) <= 0.05)
        return;
    // Back to the guest's own period before judging the new panel. Otherwise a window moved off a
    // matching display would keep pacing to the old one.
    g_present_cadence.pacer_period_ms = g_present_cadence.guest_frame_period_ms;
    g_present_cadence.host_refresh_display = display;
    g_present_cadence.host_refresh_hz = host_hz;
    const double guest = guest_hz();
    // A 59.94 Hz guest on a 60 Hz panel is 0.06 Hz off, well within 2 percent, so it is paced at
    // 16.6667 ms. A 50 Hz guest on that panel keeps its 20 ms.
    if (host_hz > 0.0 && guest > 0.0 && std::fabs(host_hz - guest) <= 0.02 * guest) {
        g_present_cadence.pacer_period_ms = 1000.0 / host_hz;
        std::printf("kelvane: sync-to-host-refresh: pacing to %.1f Hz panel (%.4f ms/frame)\n", host_hz,
                    g_present_cadence.pacer_period_ms);
    } else if (host_hz <= 0.0) {
        std::printf("kelvane: host refresh unknown; keeping %.2f Hz pacing\n", guest);
    } else {
        std::printf("kelvane: host panel %.1f Hz does not match guest cadence; keeping %.2f Hz pacing\n", host_hz,
                    guest);
    }
    // Last, because the interval depends on the panel rate and pacer period stored above.
    present_apply_interval_live();
}

// Sends the widescreen state to the GTE and the GPU. Until the game has started the picture is
// held at 4:3, and widescreen_engaged is 1 during that hold; adaptive_view_refresh ends it. The
// field-of-view scale is sent on every call, hold or not, while the aspect goes out only when it
// changes.
void refresh_widescreen_projection(void) {
    if (!g_host_present.widescreen_engaged && !fntrace_is_game_started()) {
        g_host_present.widescreen_engaged = 1;
        // -1 equals none of the modes chosen below (0, 1, 2), so the first full refresh after the
        // hold can't be mistaken for unchanged.
        g_host_present.widescreen_projection_mode = -1;
        gte_set_display_aspect(4, 3);
        gpu_ws_configure(4, 3, run_settings().widescreen.sprite_anchor_address, 0, 0);
    }
    if (run_settings().widescreen.fov_scale > 0.0 && run_settings().widescreen.fov_scale != 1.0) {
        // The scale travels as a ratio over 1000: 1.25 is sent as 1000 and 1250. A tiny scale that
        // rounds to 0 is raised to 1 to keep the term positive.
        const long milli = std::lround(run_settings().widescreen.fov_scale * 1000.0);
        gte_set_fov_scale(1000, int(milli < 1 ? 1 : milli));
    } else {
        gte_set_fov_scale(1, 1);
    }
    if (g_host_present.widescreen_engaged) return;
    const bool netplay_split = run_settings().netplay.local_viewport == 1 && psx_netplay_active();
    // In a netplay split with its own projection turned off, the last frame decides and the
    // native_wide setting is not consulted; in other cases the setting decides.
    const bool native = (netplay_split && !run_settings().netplay.local_viewport_projection)
                            ? gpu_last_frame_vertical_split_screen() != 0
                            : run_settings().widescreen.native_wide != 0;
    int num = 4, den = 3, mode;
    host_display_aspect(&num, &den);
    // Mode 0 leaves the picture at 4:3, mode 1 squashes X in the GTE for a stretched present, and
    // mode 2 is native-wide. A 4:3 display gives 0 even with native-wide on.
    if (is_4_3(num, den) || native) {
        mode = is_4_3(num, den) ? 0 : 2;
    } else if (gpu_ws_local_view_only()) {
        mode = 0;
    } else {
        mode = 1;
        if (netplay_split && gpu_last_frame_vertical_split_screen() && 3 * num > 4 * den) {
            GpuDisplayInfo info{};
            gpu_get_display_info(&info);
            if (!info.disabled && !info.is_24bit && info.width >= 2 && info.height != 0) {
                // Doubles the width term and reduces the pair: 16:9 becomes 32:9, and 16:10
                // becomes 32:10, then 16:5.
                const int g = std::gcd(2 * num, den);
                num = 2 * num / g;
                den = den / g;
            }
        }
    }
    // Only the mode and the aspect are compared. A caller that changed something else
    // gpu_ws_configure takes must first set widescreen_projection_mode to -1, as
    // present_apply_native_wide does.
    if (mode == g_host_present.widescreen_projection_mode && num == g_present_cadence.widescreen_projection_num &&
        den == g_present_cadence.widescreen_projection_den)
        return;
    g_host_present.widescreen_projection_mode = mode;
    g_present_cadence.widescreen_projection_num = num;
    g_present_cadence.widescreen_projection_den = den;
    // Only mode 1 gives the GTE the real aspect. Native-wide keeps the GTE at 4:3 and leaves the
    // widening to the GPU side, which gets the true pair and the mode below.
    if (mode == 1)
        gte_set_display_aspect(num, den);
    else
        gte_set_display_aspect(4, 3);
    gpu_ws_configure(num, den, run_settings().widescreen.sprite_anchor_address,
                     run_settings().widescreen.hud_sprite_squash, mode);
}

void psx_ws_set_native_wide(int on) {
    run_settings_change(RUN_SETTINGS_NATIVE_WIDE,
                        [&](Kelvane::RunSettings& rs) { rs.widescreen.native_wide = on ? 1 : 0; });
}

void present_apply_native_wide(uint32_t) {
    g_host_present.widescreen_projection_mode = -1;  // the next refresh resends even an unchanged aspect
    refresh_widescreen_projection();
}

int psx_ws_get_native_wide(void) { return run_settings().widescreen.native_wide; }

int psx_debug_display_aspect(unsigned num, unsigned den, int adaptive) {
    if (adaptive) return psx_mod_set_adaptive_display_aspect(num, den);
    // Checks the terms, stores them, leaves the adaptive view and logs.
    if (!psx_mod_set_fixed_display_aspect(num, den)) return 0;
    // The change itself is empty because the setter has already stored the pair; the call is made
    // for its RUN_SETTINGS_DISPLAY_ASPECT flag.
    run_settings_change(RUN_SETTINGS_DISPLAY_ASPECT, [](Kelvane::RunSettings&) {});
    return 1;
}

// Hands the current aspect to every output, then to the projection. The pair comes from
// host_display_aspect, so a fitted window aspect takes precedence over the setting here too.
void present_apply_display_aspect(uint32_t) {
    int num = 0, den = 0;
    host_display_aspect(&num, &den);
    if (num <= 0 || den <= 0) return;  // only the checked setters write the pair
    gl_renderer_set_display_aspect(num, den);
    vk_renderer_set_display_aspect(float(num) / float(den));
    if (sdl_renderer) {
        // A scale of zero or less counts as 1. At scale 2 and 16:9 the logical size is 1706x960.
        const int height = (g_host_present.present_scale > 0 ? g_host_present.present_scale : 1) * 480;
        g_host_present.logical_width = num * height / den;
        host_display_renderer_set_logical_size(sdl_renderer, g_host_present.logical_width, height);
    }
    g_host_present.widescreen_projection_mode = -1;
    refresh_widescreen_projection();
}

void present_cadence_set_driver_probe_for_test(int (*vendor_is_nvidia)(void), int (*render_thread_active)(void)) {
    s_vendor_is_nvidia = vendor_is_nvidia ? vendor_is_nvidia : gl_renderer_vendor_is_nvidia;
    s_render_thread_active = render_thread_active ? render_thread_active : gl_renderer_render_thread_active;
}

// A negative first argument returns to the host's bounds, 0 simulates a host without any, and a
// positive one supplies the given size.
void present_cadence_set_usable_bounds_for_test(int available, int width, int height) {
    s_bounds_override = available < 0 ? -1 : available;
    s_bounds_w = width;
    s_bounds_h = height;
}

void present_cadence_power_on_reset(void) {
    g_present_cadence = {};
    // Taken from the live counter so that the cleared state doesn't look like a change of video
    // standard; the next sync does nothing until the counter moves again.
    g_present_cadence.video_timing_generation_seen = int(psx_video_timing_generation());
    g_host_present.vsync_disabled = 0;
    // With the hold cleared and no game running, the next projection refresh sets up the 4:3 hold
    // afresh.
    g_host_present.widescreen_engaged = 0;
    g_host_present.widescreen_projection_mode = -1;
}

void present_cadence_settings_reset_for_test(void) {
    run_settings_change(0, [](Kelvane::RunSettings& rs) {
        rs.video.vsync = 1;
        rs.video.renderer = 1;
        rs.present.frame_interpolation = 0;
        rs.present.frame_interpolation_fps = 0;
        rs.present.frame_interpolation_blend = 0;
        rs.present.frame_interpolation_source = 0;
        rs.present.native_vblank_rate = 0;
        rs.present.fast_forward_speed = 4.0;
        rs.present.fast_forward_toggles = 0;
        rs.widescreen.adaptive_view = 0;
        rs.widescreen.adaptive_max_num = 16;
        rs.widescreen.adaptive_max_den = 9;
        rs.video.aspect_num = 4;
        rs.video.aspect_den = 3;
        rs.video.internal_scale = 1;
        rs.widescreen.native_wide = 0;
        rs.widescreen.fov_scale = 1.0;
        rs.widescreen.sprite_anchor_address = 0;
        rs.widescreen.hud_sprite_squash = 0;
        rs.netplay.local_viewport = 0;
        rs.netplay.local_viewport_projection = 0;
    });
    g_present_cadence.adaptive_num = g_present_cadence.adaptive_den = 0;
    // With both flags down, push_interval and the interpolation update make no GL or Vulkan calls,
    // so tests can run without a context.
    g_host_present.gl_active = 0;
    g_host_present.vk_active = 0;
    g_host_present.window_fullscreen = {};
    g_host_present.logical_width = 640;
    g_host_present.present_scale = 1;
    present_cadence_set_driver_probe_for_test(nullptr, nullptr);
    present_cadence_set_usable_bounds_for_test(-1, 0, 0);
}
}

namespace {

// The start-up line promised "engages at game entry": say whether it did, and
// what the player will see. The scene at this moment is whatever the boot
// left on screen, so native-wide's rule is told, not that scene's look: the
// same disc gives the same line on every run.
void say_widescreen_at_entry() {
    int num = 4, den = 3;
    host_display_aspect(&num, &den);
    if (is_4_3(num, den)) return;
    // Prints the pair sent to the GTE, not the display's: a netplay split on a 16:9 display reads
    // 32:9 here. The other branches print the display aspect.
    if (g_host_present.widescreen_projection_mode == 1)
        std::printf("kelvane: widescreen %d:%d engaged at game entry (GTE X-squash + stretched present)\n",
                    g_present_cadence.widescreen_projection_num, g_present_cadence.widescreen_projection_den);
    else if (g_host_present.widescreen_projection_mode == 2 && !ws_full_2d_mode())
        std::printf("kelvane: widescreen %d:%d engaged at game entry (native-wide, present 1:1); 3D scenes show "
                    "wide, a scene drawn only in 2D shows at 4:3 (PSX_WS_FORCE_2D=1 widens 2D scenes too)\n",
                    num, den);
    else if (g_host_present.widescreen_projection_mode == 2)
        std::printf("kelvane: widescreen %d:%d engaged at game entry (native-wide, present 1:1)\n", num, den);
    else if (gpu_ws_local_view_only())
        std::printf("kelvane: widescreen %d:%d stays off at game entry: widescreen is limited to the "
                    "netplay local view\n",
                    num, den);
    else
        std::printf("kelvane: widescreen %d:%d stays off at game entry\n", num, den);
}

}  // namespace

// The aspect the picture is shown at: the fitted window pair while the adaptive view is on and has
// one, otherwise the setting. Turning the adaptive view off brings the setting back without
// clearing the pair. Either pointer may be null.
void host_display_aspect(int* num, int* den) {
    const bool fitted = run_settings().widescreen.adaptive_view && g_present_cadence.adaptive_num > 0 &&
                        g_present_cadence.adaptive_den > 0;
    if (num) *num = fitted ? g_present_cadence.adaptive_num : run_settings().video.aspect_num;
    if (den) *den = fitted ? g_present_cadence.adaptive_den : run_settings().video.aspect_den;
}

// Does two jobs in order: fits the aspect to the window when the adaptive view is on, then ends
// the 4:3 hold once the game has started. It must keep being called for that second job even with
// the adaptive view off.
void adaptive_view_refresh(void) {
    int w = 0, h = 0;
    if (run_settings().widescreen.adaptive_view && g_host_present.window &&
        host_display_window_size(g_host_present.window, &w, &h) && w > 0 && h > 0) {
        int num = 4, den = 3;
        // The window never goes narrower than 4:3, and one spare pixel of width is ignored:
        // 641x480 compares 1920 with 1920 and stays 4:3, while 642x480 counts as wider.
        if (3 * (w - 1) > 4 * h) {
            const int mn = run_settings().widescreen.adaptive_max_num, md = run_settings().widescreen.adaptive_max_den;
            // Caps the aspect, multiplying in 64 bits to avoid overflow. With a 16:9 limit,
            // 2560x1080 compares 23040 with 17280 and gets 16:9; 1600x1000 compares 14400 with
            // 16000 and becomes 8:5. A limit with a term of zero or less means no cap.
            if (mn > 0 && md > 0 && int64_t(md) * w >= int64_t(h) * mn) {
                num = mn;
                den = md;
            } else {
                const int g = std::gcd(w, h);
                num = w / g;
                den = h / g;
            }
            if (run_settings().widescreen.native_wide) gl_renderer_fit_wide_aspect(gpu_ws_display_width(), &num, &den);
        }
        int was_num = 0, was_den = 0;
        // Read before the new pair is stored, since host_display_aspect returns that pair from
        // then on and no change would ever be seen.
        host_display_aspect(&was_num, &was_den);
        g_present_cadence.adaptive_num = num;
        g_present_cadence.adaptive_den = den;
        if (num != was_num || den != was_den) {
            gl_renderer_set_display_aspect(num, den);
            vk_renderer_set_display_aspect(float(num) / float(den));
            if (sdl_renderer) {
                g_host_present.logical_width = num * g_host_present.present_scale * 480 / den;
                host_display_renderer_set_logical_size(sdl_renderer, g_host_present.logical_width,
                                                       g_host_present.present_scale * 480);
            }
            refresh_widescreen_projection();
        }
    }
    if (g_host_present.widescreen_engaged) {
        if (!fntrace_is_game_started()) return;
        // Cleared ahead of the refresh, which returns early while the flag is set. As the flag
        // stays down while the game runs, the entry message is printed once per start.
        g_host_present.widescreen_engaged = 0;
        g_host_present.widescreen_projection_mode = -1;
        refresh_widescreen_projection();
        say_widescreen_at_entry();
        return;
    }
    refresh_widescreen_projection();
}
