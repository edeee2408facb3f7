/*
 * Turns video requests from the menu, the mods and the environment into changes of the run
 * settings record, and carries that record on to the renderer. A request is compared with the
 * current state and written through run_settings_change; the present_video_apply_ functions then
 * read the record and make the renderer calls. What cannot change live is saved and returned as
 * restart bits. The resolution in force is kept apart from the one asked for, because a live
 * switch can fail. The first psx_video_current call fills the boot record, and
 * session_applied_resolution gives no values before that.
 */
#include "frontend/present/present_video.h"

#include <algorithm>
#include <cstdio>
#include <mutex>

#include "debug/rings/latency_ring.h"
#include "frontend/boot_window.h"
#include "frontend/command_line.h"
#include "frontend/frontend_services.h"
#include "frontend/host/host_input_services.h"
#include "frontend/host/host_window.h"
#include "frontend/menu_host.h"
#include "frontend/present/present_cadence.h"
#include "frontend/present/present_dynres.h"
#include "frontend/present/present_vblank.h"
#include "mods/plugins/mod_host_enh.h"
#include "mods/session/mod_runtime.h"
#include "render/effects/framegen/fg_control.h"
#include "render/effects/post/post_effects.h"
#include "render/gl/draw/gl_batch.h"
#include "render/gl/draw/gl_coherence.h"
#include "render/gl/gl_host.h"
#include "render/gl/present/gl_hold.h"
#include "render/gl/present/gl_interp.h"
#include "render/gl/present/gl_present.h"
#include "render/gl/present/present_compose.h"
#include "render/gl/present/present_sw.h"
#include "render/gl/scale/gl_dynres.h"
#include "runtime/config/run_settings.h"
#include "runtime/config/user_settings.h"
#include "runtime/gpu/core/gpu.h"
#include "runtime/gpu/core/gpu_backend.h"
#include "runtime/gpu/sw/sw_renderer.h"
#include "runtime/host/env.h"
#include "runtime/state/netplay.h"

namespace {

// The debug server reads the applied pair from its own thread.
std::mutex s_video_res_applied_mutex;
// The choice in force, not a pixel scale: -2 stands for automatic. It is written only through
// store_applied, together with the supersampling, so a reader under the lock sees a matching pair.
int s_video_res_applied_ir = 0;
int s_video_res_applied_ss = 1000;
int s_video_res_live_capable = 0;
// Set when the last resolution change could not be made live, and cleared by the next one that
// succeeds. video_resolution_apply_live turns it into its return value.
int s_video_res_live_failed = 0;
int s_scanlines_answer = 0;  // what the renderer answered to the last scanline setting
// What requests last asked for the relaunch-only fields, from the boot record
// on: a field reaches settings.toml only when a request changes it, so a value
// an environment switch put in force for this run is never saved.
PsxHostVideoSettings s_video_asked{};
// The session's rewind ring, from the mods' request or the defaults.
int s_rewind_depth = 50;
int s_rewind_interval = 15;

// Passed to the host when it picks a mode for exclusive fullscreen; 0 when the variable is not
// set.
const EnvInt s_exclusive_refresh_env("PSX_EXCLUSIVE_REFRESH_HZ", 0, INT32_MIN, INT32_MAX, ENV_DECIMAL);

// Folds two record fields into the one number the menu uses: with dynamic resolution on, the
// answer is -2 whatever internal_resolution holds.
int current_choice(void) {
    return run_settings().video.dynamic_resolution ? -2 : run_settings().video.internal_resolution;
}

void store_applied(int ir, int ss) {
    std::lock_guard<std::mutex> lock(s_video_res_applied_mutex);
    s_video_res_applied_ir = ir;
    s_video_res_applied_ss = ss;
}

// All three must hold: OpenGL is presenting, the boot window says a scale applies, and the
// renderer can change it while running. The answer can change during a session, so callers ask
// again instead of keeping it.
int live_capable_now(void) {
    return g_host_present.gl_active && g_boot_window.scale_applies && gl_renderer_internal_scale_live_capable() ? 1 : 0;
}

// Display lines of the window's display, capped by the match limit.
int live_display_lines(void) { return match_display_px_h(g_host_present.window); }

// The wish for dynamic resolution: the environment's, else the automatic choice.
void follow_dynamic_resolution(int automatic, bool was_on, bool was_automatic) {
    // A negative switch means the environment set nothing. A switch of 0 still wins: with
    // automatic at 1 the wish becomes 0 and dynamic resolution goes off.
    const int wanted =
        g_boot_window.dynamic_resolution_switch >= 0 ? g_boot_window.dynamic_resolution_switch : automatic;
    if (!wanted) {
        gl_renderer_set_dynamic_resolution(0);
        g_dynres.enabled = 0;
        return;
    }
    // Already running by the user's automatic choice, so the setup below is skipped. Both flags
    // describe the state before the change, which is why the caller passes them in.
    if (was_on && was_automatic) return;
    dynres_setup();
    // dynres_setup may have enabled it already. If it did not, it is switched on here only when
    // the renderer's ceiling is at least 2; the renderer and g_dynres.enabled are set together so
    // they agree.
    if (!g_dynres.enabled && gl_renderer_dynamic_resolution_ceiling() >= 2) {
        gl_renderer_set_dynamic_resolution(1);
        g_dynres.enabled = 1;
    }
}

// The fields the user changed go to settings.toml: the live ones against the
// state before the request, the relaunch-only ones against what was last
// asked. A request that changes none leaves the file alone. A file that is not
// TOML is left as it is (its reader printed why); a failed write prints its
// own line with the reason.
void save_video_request(const PsxHostVideoSettings& cur, const PsxHostVideoSettings& r) {
    // Fullscreen and frame generation can change live, so they are compared with the state just
    // before the request. The flags below are reduced to true or false first, so 1 against 2 is no
    // change.
    const bool fullscreen = r.fullscreen != cur.fullscreen;
    const bool frame_generation = (r.frame_generation != 0) != (cur.frame_generation != 0);
    const bool renderer = r.renderer != s_video_asked.renderer;
    const bool render_thread = (r.render_thread != 0) != (s_video_asked.render_thread != 0);
    const bool present_thread = (r.present_thread != 0) != (s_video_asked.present_thread != 0);
    // Remembered before any early return, so the same request sent twice counts as a change only
    // the first time, even when nothing could be saved.
    s_video_asked.renderer = r.renderer;
    s_video_asked.render_thread = r.render_thread;
    s_video_asked.present_thread = r.present_thread;
    if (!(fullscreen || frame_generation || renderer || render_thread || present_thread)) return;
    if (run_settings().launcher.settings_path.empty()) return;
    // The whole file is read, only the changed fields are replaced, and all of it is written back,
    // so the user's other settings survive. Each has_ flag marks its field as present.
    Kelvane::UserSettings s = Kelvane::load_user_settings(run_settings().launcher.settings_path);
    if (s.syntax_error) {
        std::fprintf(stderr, "kelvane: video settings not saved: %s is not a valid settings file\n",
                     run_settings().launcher.settings_path.string().c_str());
        return;
    }
    if (fullscreen) {
        s.has_fullscreen = true;
        s.fullscreen = r.fullscreen;
    }
    if (frame_generation) {
        s.has_frame_generation = true;
        s.frame_generation = r.frame_generation != 0;
    }
    if (renderer) {
        s.has_renderer = true;
        s.renderer = r.renderer;
    }
    if (render_thread) {
        s.has_render_thread = true;
        s.render_thread = r.render_thread != 0;
    }
    if (present_thread) {
        s.has_present_thread = true;
        s.present_thread = r.present_thread != 0;
    }
    Kelvane::save_user_settings(run_settings().launcher.settings_path, s);
}

// The seven look defaults with the mods' CRT and image requests over them.
Kelvane::TitleLook look_with_requests(const PsxHostEnhRequests& q) {
    // Starts from the title's defaults on every call, so a request a mod has dropped leaves no
    // trace. In the request fields -1 means no opinion and keeps the default.
    Kelvane::TitleLook look = run_settings().video.title_look;
    if (q.crt_requested) {
        if (q.crt_screen_kind != -1) look.crt_filter = q.crt_screen_kind;
        // Zero turns scanlines off and leaves the default strength in place. Any value other than
        // 0 and -1 turns them on and takes the mod's strength along with it.
        if (q.crt_scanlines == 0) {
            look.scanlines = 0;
        } else if (q.crt_scanlines != -1) {
            look.scanlines = 1;
            look.scanline_strength_pct = q.crt_scanline_strength;
        }
    }
    if (q.image_requested) {
        if (q.image_smoothing != -1) look.antialiasing = q.image_smoothing != 0 ? 1 : 0;
        if (q.image_texture_filter != -1) look.texture_filtering = q.image_texture_filter;
        if (q.image_fmv_filter != -1) look.fmv_filter = q.image_fmv_filter;
    }
    return look;
}

// Converts the look into the record's own units: a strength of 75 percent is stored as 0.75.
void store_look(Kelvane::RunSettings& rs, const Kelvane::TitleLook& look) {
    rs.video.scanlines = look.scanlines ? 1 : 0;
    rs.video.scanline_strength = float(look.scanline_strength_pct) / 100.0f;
    rs.video.crt_filter = look.crt_filter;
    rs.video.antialiasing = look.antialiasing;
    rs.video.texture_filtering = look.texture_filtering;
    rs.video.fmv_filter = look.fmv_filter;
}

}  // namespace

extern "C" {

// Fills the answer from what is in force now. Before the boot record exists it also creates that
// record, so the first call should come before a request changes anything; later calls leave the
// record alone.
void psx_video_current(PsxHostVideoSettings* out) {
    if (!out) return;
    *out = PsxHostVideoSettings{};
    out->fullscreen = g_host_present.window_fullscreen.mode;
    out->frame_generation = run_settings().present.frame_generation ? 1 : 0;
    out->renderer = g_boot_window.renderer;  // what opened; settings.toml keeps what was asked
    out->internal_resolution = current_choice();
    // Once the boot record exists its scale is reported, so this field stays at the boot value
    // when the live scale moves.
    out->scale = g_boot_window.video_valid ? g_boot_window.video.scale : run_settings().video.internal_scale;
    out->render_thread = run_settings().present.render_thread ? 1 : 0;
    out->present_thread = run_settings().present.present_thread ? 1 : 0;
    out->supersample_milli = run_settings().video.supersample_milli;
    s_video_res_live_capable = live_capable_now();
    // One snapshot seeds three baselines: the boot values that restart bits are measured from, the
    // last asked values that saving is measured from, and the applied resolution pair.
    if (!g_boot_window.video_valid) {
        g_boot_window.video = *out;
        g_boot_window.video_valid = true;
        s_video_asked = *out;
        store_applied(out->internal_resolution, out->supersample_milli);
    }
}

// Leaves both outputs untouched until the boot record exists, so callers should fill them with a
// fallback first. Either pointer may be null.
void session_applied_resolution(int32_t* internal_resolution, int32_t* supersample_milli) {
    std::lock_guard<std::mutex> lock(s_video_res_applied_mutex);
    if (!g_boot_window.video_valid) return;
    if (internal_resolution) *internal_resolution = s_video_res_applied_ir;
    if (supersample_milli) *supersample_milli = s_video_res_applied_ss;
}

// Names the environment variable that holds the resolution fixed, or gives an empty string when
// the switch is 0 and the choice is free.
const char* psx_video_resolution_pinned(void) {
    return g_boot_window.internal_resolution_switch != 0 ? "PSX_INTERNAL_RESOLUTION" : "";
}

void psx_video_resolution_applied(int* internal_resolution, int* supersample_milli, int* live_capable,
                                  int* live_failed) {
    {
        std::lock_guard<std::mutex> lock(s_video_res_applied_mutex);
        if (internal_resolution) *internal_resolution = s_video_res_applied_ir;
        if (supersample_milli) *supersample_milli = s_video_res_applied_ss;
    }
    if (live_capable) *live_capable = s_video_res_live_capable;
    if (live_failed) *live_failed = s_video_res_live_failed;
}

bool video_resolution_apply_live(int choice, int automatic, int ss_milli) {
    run_settings_change(RUN_SETTINGS_RESOLUTION, [&](Kelvane::RunSettings& rs) {
        // Must be read before dynamic_resolution is overwritten two lines down:
        // present_video_apply_resolution needs the old value to tell whether automatic was already
        // running.
        rs.live.was_dynamic_resolution = rs.video.dynamic_resolution;
        rs.video.internal_resolution = choice;
        rs.video.dynamic_resolution = automatic ? 1 : 0;
        // Outside 1000 to 4000 the old supersampling stays. host_resolution_apply_live passes 0 to
        // get exactly that, since the mods' requests carry only a resolution.
        if (ss_milli >= 1000 && ss_milli <= 4000) rs.video.supersample_milli = ss_milli;
    });
    return s_video_res_live_failed == 0;
}

void present_video_apply_resolution(uint32_t) {
    const int choice = run_settings().video.internal_resolution;
    const int automatic = run_settings().video.dynamic_resolution;
    const bool was_on = g_dynres.enabled != 0;
    const bool was_automatic = run_settings().live.was_dynamic_resolution != 0;
    // A switch or a mod request wins over the choice: the value in force is theirs.
    const int mod = psx_mod_internal_resolution_request();
    // Precedence runs from the environment switch to the mod request, the automatic choice and
    // last the plain choice. With no switch, a mod request of 4 and a user choice of 2, the
    // applied value is 4. It is stored only if the switch of scale succeeds.
    const int applied = g_boot_window.internal_resolution_switch != 0 ? g_boot_window.internal_resolution_switch
                        : mod != 0                    ? mod
                        : automatic                   ? -2
                                                      : choice;
    // Kept for the failure path, because requested_scale is worked out again before the renderer
    // has agreed to it.
    const int before = g_boot_window.requested_scale;
    bool ok = false;
    s_video_res_live_capable = live_capable_now();
    if (s_video_res_live_capable) {
        // Has to run first: the renderer call below takes its scale from requested_scale, which
        // depends on the display lines available now.
        apply_internal_resolution(live_display_lines());
        const int in_force = gl_renderer_set_internal_scale_live(g_boot_window.requested_scale);
        // Zero means the renderer refused. Any other value is the scale it really took, which can
        // differ from the one requested, so that value goes to present_scale.
        if (in_force != 0) {
            std::printf("kelvane: internal scale %dx (live)\n", in_force);
            g_host_present.present_scale = in_force;
            store_applied(applied, run_settings().video.supersample_milli);
            s_video_res_live_failed = 0;
            dynres_setup();
            ok = true;
        }
    }
    if (!ok) {
        // Puts the old scale back so the boot window record still matches what the renderer draws.
        // The applied pair was not touched, so it goes on reporting the earlier resolution.
        g_boot_window.requested_scale = before;
        s_video_res_live_failed = 1;
        std::printf("kelvane: internal resolution change needs a relaunch (live change unavailable)\n");
    }
    // Runs after a failed scale change too, because turning dynamic resolution on or off does not
    // depend on that change.
    follow_dynamic_resolution(automatic, was_on, was_automatic);
    std::fflush(stdout);
}

// Applies what can change now, saves what the user changed and returns bits for what needs a
// relaunch. A null request returns 0, the same as nothing left to do.
uint32_t psx_video_apply_live(const PsxHostVideoSettings* req) {
    if (!req) return 0;
    PsxHostVideoSettings cur;
    psx_video_current(&cur);
    // Three bits are acted on here: 0x01 for the window mode, 0x40 for frame generation and 0x80
    // for resolution or supersampling.
    const uint32_t changes = psx_host_video_live_changes(&cur, req);
    const bool netplay = psx_netplay_active() != 0;
    if (changes & 0x01) {
        run_settings_change(RUN_SETTINGS_WINDOW_MODE,
                            [&](Kelvane::RunSettings& rs) { rs.live.window_mode = req->fullscreen; });
    }
    if (!netplay) {
        if (changes & 0x80) {
            int choice = run_settings().video.internal_resolution;
            int automatic = run_settings().video.dynamic_resolution;
            // The choice moves only if the request differs from the current one and is not 0;
            // otherwise a supersampling change goes through with the old choice. Going from -2 to
            // 4 gives choice 4 with automatic 0, and going from 4 to -2 gives automatic 1.
            if (req->internal_resolution != cur.internal_resolution && req->internal_resolution != 0) {
                choice = req->internal_resolution;
                automatic = choice == -2 ? 1 : 0;
            }
            video_resolution_apply_live(choice, automatic, req->supersample_milli);
        }
        if ((changes & 0x40) && g_host_present.gl_active) {
            run_settings_change(RUN_SETTINGS_FRAME_GENERATION, [&](Kelvane::RunSettings& rs) {
                rs.present.frame_generation = req->frame_generation ? 1 : 0;
            });
        }
    }
    // Compares with cur, taken before the changes above. A fresh snapshot would already hold the
    // new live values and nothing would look changed.
    save_video_request(cur, *req);
    // Starts from the boot values and puts the applied resolution over them, so a resolution that
    // was switched live no longer asks for a relaunch, while one that failed still does.
    PsxHostVideoSettings applied = g_boot_window.video;
    session_applied_resolution(&applied.internal_resolution, &applied.supersample_milli);
    uint32_t bits = psx_host_video_restart_bits_backend(&applied, req, false);
    // During netplay only the window mode is changed live. Any other requested change is reported
    // through this bit instead.
    if (netplay && (changes & ~0x01u)) bits |= 8u;
    return bits;
}

// Moves the window between mode 0, a normal window, mode 1, covering the display, and mode 2,
// exclusive fullscreen. Returns 0 when done or already there, and -1 for bad arguments or a
// refused step.
int psx_window_fullscreen_set(void* window, PsxWindowFullscreen* state, int mode) {
    if (mode < 0 || mode >= 3 || !window || !state) return -1;
    if (state->mode == mode) return 0;
    // The window's place is saved only when leaving mode 0. Going from 1 to 2 keeps the earlier
    // values; saving again would record the covering window as the user's own.
    if (state->mode == 0) {
        HostWindowPlace p;
        host_window_get_place(window, &p);
        state->saved_bordered = p.bordered;
        state->saved_maximized = p.maximized;
        state->saved_resizable = p.resizable;
        state->saved_cursor_visible = host_window_cursor_visible();
        // A maximized window is restored first and its place read again, so the saved size is the
        // one it has when not maximized. The sync waits for the window system before that second
        // reading.
        if (p.maximized) {
            host_window_restore(window);
            host_window_sync(window);
            host_window_get_place(window, &p);
        }
        state->saved_x = p.x;
        state->saved_y = p.y;
        state->saved_w = p.w;
        state->saved_h = p.h;
    }
    int bx = 0, by = 0, bw = 0, bh = 0;
    // Both lookups come before the fullscreen reset, so a display or mode that cannot be found
    // ends the call while the window still has its current fullscreen state.
    if (mode == 1 && !host_window_display_bounds(window, &bx, &by, &bw, &bh)) return -1;
    if (mode == 2 && !host_window_pick_exclusive_mode(window, int(s_exclusive_refresh_env.get()))) return -1;
    if (!host_window_reset_fullscreen(window, mode == 2)) return -1;
    host_window_restore(window);
    host_window_sync(window);
    if (mode == 1) {
        host_window_cover(window, bx, by, bw, bh);
        host_window_sync(window);
        host_window_show_cursor(0);
    } else {
        const HostWindowPlace p = {state->saved_x,         state->saved_y,        state->saved_w,
                                   state->saved_h,         state->saved_maximized, state->saved_bordered,
                                   state->saved_resizable};
        // Exclusive mode also passes through the saved window place, so mode 2 is entered from the
        // same geometry whether the window came from mode 0 or mode 1.
        host_window_set_place(window, &p);
        if (mode == 2 && !host_window_enter_exclusive(window)) return -1;
        if (mode == 0 && state->saved_maximized) host_window_maximize(window);
        host_window_sync(window);
    }
    // Written only after every step has succeeded; the failing paths above return with the old
    // mode still recorded.
    state->mode = mode;
    // The pointer returns only in mode 0, and only if it was visible when that mode was left.
    host_window_show_cursor(mode == 0 && state->saved_cursor_visible ? 1 : 0);
    return 0;
}

// Returns 1 when the scale switched and 0 when it did not or was not tried. Without a mod request
// it goes back to the title's resolution, so dropping a request undoes it.
int host_resolution_apply_live(void) {
    if (psx_netplay_active() || !live_capable_now()) return 0;
    PsxHostEnhRequests q;
    psx_host_enh_requests(&q);
    if (q.resolution_requested && q.resolution_lines != 0)
        return video_resolution_apply_live(q.resolution_lines, q.resolution_lines == -2, 0) ? 1 : 0;
    return video_resolution_apply_live(run_settings().video.title_resolution.internal_res,
                                       run_settings().video.title_resolution.dynres, 0)
               ? 1
               : 0;
}

void session_internal_resolution(void) {
    // Registers the two callbacks through which mods change resolution and look during play. The
    // rest of this function settles the starting values, passing 0 as the parts where the live
    // path names the part to apply.
    psx_host_enh_set_resolution_applier(host_resolution_apply_live);
    psx_host_enh_set_live_applier(host_look_apply_live);
    PsxHostEnhRequests q;
    psx_host_enh_requests(&q);
    if (q.resolution_requested && q.resolution_lines != 0) {
        run_settings_change(0, [&](Kelvane::RunSettings& rs) {
            rs.video.internal_resolution = q.resolution_lines;
            rs.video.dynamic_resolution = q.resolution_lines == -2 ? 1 : 0;
        });
        const char* label = psx_ir_label_for(q.resolution_lines);
        std::printf("kelvane: host enhancements: Internal Resolution %s\n", label ? label : "?");
    } else {
        run_settings_change(0, [&](Kelvane::RunSettings& rs) {
            rs.video.internal_resolution = rs.video.title_resolution.internal_res;
            rs.video.dynamic_resolution = rs.video.title_resolution.dynres;
        });
    }
    run_settings_change(
        0, [&](Kelvane::RunSettings& rs) { rs.video.supersample_milli = rs.video.title_supersample_milli; });
}

void session_host_look(void) {
    PsxHostEnhRequests q;
    psx_host_enh_requests(&q);
    const Kelvane::TitleLook look = look_with_requests(q);
    run_settings_change(0, [&](Kelvane::RunSettings& rs) {
        store_look(rs, look);
        // A mod can only add enhanced audio here; it cannot turn off the title's own setting.
        rs.audio.spu_hq = rs.video.title_look.spu_hq || q.audio_requested;
    });
    g_rewind_enabled = q.rewind_requested != 0;
    s_rewind_depth = q.rewind_requested ? q.rewind_depth : 50;
    s_rewind_interval = q.rewind_requested ? q.rewind_interval : 15;
    if (q.crt_requested || q.image_requested || q.audio_requested || q.rewind_requested)
        std::printf("kelvane: host enhancements:%s%s%s%s\n", q.crt_requested ? " CRT Filter" : "",
                    q.image_requested ? " Image Filtering" : "", q.audio_requested ? " Enhanced Audio" : "",
                    q.rewind_requested ? " Rewind" : "");
}

void session_rewind_settings(int* depth, int* interval) {
    if (depth) *depth = s_rewind_depth;
    if (interval) *interval = s_rewind_interval;
}

// Changes only the look during play. Audio and rewind requests are read in session_host_look, so
// they keep the values settled there.
void host_look_apply_live(void) {
    PsxHostEnhRequests q;
    psx_host_enh_requests(&q);
    const Kelvane::TitleLook look = look_with_requests(q);
    run_settings_change(RUN_SETTINGS_LOOK, [&](Kelvane::RunSettings& rs) { store_look(rs, look); });
}

void present_video_apply_look(uint32_t) {
    float strength = run_settings().video.scanline_strength;
    // Written as a negated range so that NaN fails it as well. In that case the renderer's present
    // strength is read back and used, and only the on or off state changes.
    if (!(strength >= 0.0f && strength <= 1.0f)) gl_renderer_get_scanlines(&strength);
    gl_renderer_set_scanlines(run_settings().video.scanlines, strength);
    gpu_set_screen_kind(run_settings().video.crt_filter);
    // A negative g_mod_texfilter means no mod holds the filter; otherwise the record's value must
    // not overwrite the mod's.
    if (g_mod_texfilter < 0) gr_set_texture_filter(run_settings().video.texture_filtering);
    gl_renderer_set_fmv_filter(run_settings().video.fmv_filter);
}

void present_video_apply_scanlines(uint32_t) {
    s_scanlines_answer =
        gl_renderer_set_scanlines(run_settings().video.scanlines, run_settings().video.scanline_strength);
}

int present_video_scanlines_answer(void) { return s_scanlines_answer; }

void present_video_apply_frame_generation(uint32_t) {
    gl_renderer_set_frame_generation(run_settings().present.frame_generation);
}

void present_video_apply_renderer_switches(uint32_t parts) {
    const Kelvane::VideoSettings& v = run_settings().video;
    if (parts & RUN_SETTINGS_POST_AA) gl_renderer_set_post_aa(unsigned(v.post_antialiasing));
    if (parts & RUN_SETTINGS_POST_SHADER) gl_renderer_set_post_shader(v.post_shader.c_str());
    if (parts & RUN_SETTINGS_FMV_CHROMA) gl_renderer_set_fmv_chroma_smoothing(v.fmv_chroma_smoothing);
    if (parts & RUN_SETTINGS_TEXTURE_LOD) gl_renderer_set_texture_lod(v.texture_lod, v.anisotropic_filtering);
    if (parts & RUN_SETTINGS_ACCURATE_BLENDING) gl_renderer_set_accurate_blending(v.accurate_blending);
    if (parts & RUN_SETTINGS_TEXTURE_FILTER) gr_set_texture_filter(v.texture_filtering);
    if (parts & RUN_SETTINGS_DITHERING) gl_renderer_set_dithering(v.dithering);
    if (parts & RUN_SETTINGS_INTERPOLATION_BLEND)
        gl_renderer_set_interpolation_blend(run_settings().present.frame_interpolation_blend);
}

void psx_video_config_telemetry(PsxVideoConfigTelemetry* out) {
    if (!out) return;
    // The first match wins: OpenGL, then Vulkan, then headless or no window as 0, and what remains
    // is the software window as 1.
    out->renderer_kind =
        g_host_present.gl_active ? 2 : (g_host_present.vk_active ? 3 : (g_headless || !g_host_present.window ? 0 : 1));
    int ir = 0;
    psx_video_resolution_info(&ir, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    out->internal_resolution = ir;
    int num = 4, den = 3;
    host_display_aspect(&num, &den);
    out->aspect_num = num;
    out->aspect_den = den;
    out->widescreen = (num * 3 != den * 4) &&
                              !g_host_present.widescreen_engaged
                          ? 1
                          : 0;
}

void psx_frontend_netplay_force_sw_gpu(void) {
    sw_set_faithful_authority(1);
    // Clamped because it becomes a raster scale: 0 turns into 1 and 40 into 32.
    const int gl_scale = std::clamp(g_host_present.present_scale, 1, 32);
    // A repeated call after the switch has been made. It only sets backend and scale again,
    // skipping the VRAM sync and restaging that belong to the first switch.
    if (g_host_present.netplay_software_gpu_locked) {
        if (g_host_present.netplay_gl_present && g_host_present.gl_active &&
            !g_host_present.framebuffer_present && gl_renderer_cpu_auth_dual()) {
            gr_set_backend(1);
            gl_renderer_set_cpu_auth_dual(1);
            gr_set_scale(gl_scale);
        } else if (g_host_present.gl_active && g_host_present.framebuffer_present) {
            gr_set_scale(1);
        }
        g_host_present.netplay_native_scale = 1;
        return;
    }
    // Software presentation is already running, so only the scale has to drop to 1. The lock stays
    // unset on this path.
    if (!g_host_present.gl_active && !g_host_present.vk_active && sdl_renderer && sdl_texture && sdl_pixel_buf) {
        gr_set_scale(1);
        g_host_present.netplay_native_scale = 1;
        return;
    }
    // The renderer's VRAM must reach the CPU copy before the software rasteriser takes over, or it
    // would start from stale contents. In dual mode the CPU copy already leads, so the sync is
    // skipped.
    if (g_host_present.gl_active && !gl_renderer_cpu_auth_dual()) gl_renderer_sync_cpu();
    if (g_host_present.vk_active) {
        // Sync before shutdown: once the Vulkan renderer is closed its VRAM can no longer be read.
        vk_renderer_sync_cpu();
        vk_renderer_shutdown();
        g_host_present.vk_active = 0;
    }
    if (g_host_present.gl_active) {
        gr_set_backend(1);
        gl_renderer_set_cpu_auth_dual(1);
        gr_set_scale(gl_scale);
        g_host_present.framebuffer_present = 0;
        g_host_present.netplay_gl_present = 1;
        g_host_present.netplay_native_scale = 1;
        // OpenGL takes its VRAM again from the CPU copy, and the cached present is dropped so that
        // no image from before the switch is shown.
        gl_renderer_restage_vram_after_savestate();
        gl_renderer_invalidate_present();
        g_host_present.netplay_software_gpu_locked = 1;
        latency_ring_set_backend("opengl");
        std::fprintf(stderr,
                     "kelvane: netplay dual-raster (SW@1x CPU-auth + OpenGL@%dx present; no FBO readback)\n",
                     gl_scale);
    } else {
        g_host_present.framebuffer_present = 1;
        gl_renderer_set_cpu_auth_dual(0);
        gr_set_backend(0);
        gr_set_scale(1);
        g_host_present.netplay_native_scale = 1;
        g_host_present.netplay_gl_present = 0;
        // The lock is set only when the SDL path is ready. After a failure it stays clear, so a
        // later call does not take the short path for a finished switch.
        if (ensure_sw_sdl_present() != 0) {
            std::fprintf(stderr, "kelvane: netplay SW GPU forced but present path failed (expect black/empty window "
                                 "\xE2\x80\x94 will retry)\n");
        } else {
            g_host_present.netplay_software_gpu_locked = 1;
            latency_ring_set_backend("software");
            std::fprintf(stderr, "kelvane: netplay software GPU (CPU-authoritative VRAM; sim scale 1)\n");
        }
    }
    std::fflush(stderr);
}

// Restores the same values the statics start with. s_video_asked is not among them;
// psx_video_current fills it again when the boot record is not valid.
void present_video_power_on_reset(void) {
    store_applied(0, 1000);
    s_video_res_live_capable = 0;
    s_video_res_live_failed = 0;
    s_scanlines_answer = 0;
    s_rewind_depth = 50;
    s_rewind_interval = 15;
}
}
