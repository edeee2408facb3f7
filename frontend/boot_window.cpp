// Renderer choice, video options and the host side of a boot, in the order the
// presenter relies on: backend, scale and video lines first (before the
// devices), then after the devices audio, input, window, context or SDL 2D
// renderer, and last the VBlank hook.
#include "frontend/boot_window.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "debug/rings/latency_ring.h"
#include "frontend/boot.h"
#include "frontend/frontend_services.h"
#include "frontend/host/host_audio.h"
#include "frontend/host/host_display.h"
#include "frontend/host/host_input.h"
#include "frontend/host/host_message_box.h"
#include "frontend/host/host_sdl_present.h"
#include "frontend/host/host_window.h"
#include "frontend/host/host_window_gl.h"
#include "frontend/host/host_x_display.h"
#include "frontend/launch_paths.h"
#include "frontend/menu_host.h"
#include "frontend/present/present_cadence.h"
#include "frontend/present/present_netplay.h"
#include "frontend/present/present_vblank.h"
#include "frontend/present/present_vblank_services.h"
#include "frontend/present/present_xr_receipt.h"
#include "mods/session/mod_runtime.h"
#include "render/effects/post/post_effects.h"
#include "render/gl/draw/gl_batch.h"
#include "render/gl/draw/gl_coherence.h"
#include "render/gl/draw/gl_depth.h"
#include "render/gl/gl_context.h"
#include "render/gl/present/gl_present.h"
#include "render/gl/present/gl_present_frame.h"
#include "render/gl/present/present_compose.h"
#include "render/gl/present/present_sw.h"
#include "render/gl/scale/gl_dynres.h"
#include "render/gl/thread/rt_ring.h"
#include "runtime/config/run_settings.h"
#include "runtime/config/run_settings_switches.h"
#include "runtime/config/runtime_block_values.h"
#include "runtime/core/memory/guest_store.h"
#include "runtime/devices/spu/audio_trace.h"
#include "runtime/diag/fatal_notice.h"
#include "runtime/diag/hooks.h"
#include "runtime/gpu/core/gpu.h"
#include "runtime/gpu/core/gpu_backend.h"
#include "runtime/gpu/core/gpu_diag.h"
#include "runtime/host/env.h"
#include "runtime/host/file_open.h"
#include "runtime/patches/pgxp.h"
#include "runtime/state/netplay.h"

// State that the boot steps below hand to one another. boot_choose_renderer sets renderer,
// boot_video_options fills requested_scale and the switches, and open_window and open_gl_context
// correct both once a real window or context has answered. An internal_resolution_switch of 0
// means that the environment made no choice.
BootWindowState g_boot_window;

namespace {

// A preset's value is a count of lines, except for three special ones: 1 is native, -1 follows the
// display and -2 is the automatic choice, which the code here resolves just like -1.
struct IrPreset {
    const char* label;
    int value;
};
const IrPreset k_ir_labels[] = {{"Native", 1}, {"720p", 720},   {"1080p", 1080},         {"1440p", 1440}, {"4K", 2160},
                                {"5K", 2880},  {"8K", 4320},    {"Match display", -1},   {"Auto", -2}};

// An unset or empty variable leaves the value alone, and so does text that does not parse, after a
// complaint that lists the accepted words. The caller's earlier value is therefore the default.
void env_resolution(const char* name, int& value) {
    const char* v = env_text(name);
    if (!v || !*v) return;
    int32_t parsed = 0;
    if (Kelvane::psx_ir_parse(v, &parsed))
        value = parsed;
    else
        env_bad_text(name, v, "native, 720p, 1080p, 1440p, 4k, 5k, 8k, display, or lines");
}

// Any backend number other than 1 counts as software, here and in backend_name, so an unknown
// number gets the lower limit of 4.
int max_scale_for(int backend) { return backend == 1 ? 32 : 4; }
const char* backend_name(int backend) { return backend == 1 ? "opengl" : "software"; }

// The internal-resolution choice in force: the environment's, else the mod's,
// else the configuration's.
int resolution_choice(void) {
    // Zero means "no request" at each level, so a mod or the environment cannot use 0 to cancel a
    // lower level's choice. If all three are 0 the result is 0, and callers then use the plain
    // internal_scale multiplier instead of a line target.
    const int mod = psx_mod_internal_resolution_request();
    int choice = mod != 0 ? mod : run_settings().video.internal_resolution;
    if (g_boot_window.internal_resolution_switch != 0) choice = g_boot_window.internal_resolution_switch;
    // Auto is folded into Match display here, so callers have one display-following value to test
    // for, and the log lines show the label of -1 for both.
    return choice == -2 ? -1 : choice;
}

// Rounds up for a non-negative a and a positive b: 1080 over 240 is (1080 + 239) / 240 = 5, where
// plain division would give 4 and fall short of the target lines.
int ceil_div(long long a, long long b) { return int((a + b - 1) / b); }

void read_env_video_options(void) {
    env_resolution("PSX_INTERNAL_RESOLUTION", g_boot_window.internal_resolution_switch);
}

// The scale asked for within the backend's maximum goes to the renderer; a
// netplay simulation draws at 1x and keeps the request for offline play.
void apply_scale_limits(bool netplay) {
    // Relies on boot_choose_renderer having set the renderer and the netplay flags. A preset is
    // already limited by scale_for_choice, so the clamp matters for a plain internal_scale: 8 on
    // the software backend becomes 4.
    const int max = max_scale_for(g_boot_window.renderer);
    // A reference, so the clamped number is written back and the later steps, such as
    // open_gl_context, start from it.
    int& requested = g_boot_window.requested_scale;
    if (requested > max) {
        std::printf("kelvane: supersampling %dx clamped to %dx (%s maximum)\n", requested, max,
                    backend_name(g_boot_window.renderer));
        requested = max;
    }
    const bool fixed_1x = g_host_present.netplay_native_scale != 0;
    // In dual mode the simulation stays at 1x in software while OpenGL draws the picture, so this
    // is the one netplay case in which the requested scale still goes to the renderer.
    const bool dual = netplay && g_host_present.netplay_gl_present && gl_renderer_cpu_auth_dual();
    if (dual) {
        gr_set_scale(requested);
        if (requested >= 2)
            std::printf("kelvane: netplay GL present supersampling %dx (SW authority stays 1x)\n", requested);
    } else if (netplay || fixed_1x) {
        gr_set_scale(1);
        if (requested >= 2)
            std::printf("kelvane: netplay sim supersampling clamped to 1x (settings %dx kept for offline)\n",
                        requested);
    } else {
        gr_set_scale(requested);
    }
    // Tells the later steps whether the request may take effect at all. With false, open_window
    // asks for no high-density surface, and open_gl_context skips measuring the display, requests
    // 1x and keeps dynamic resolution off.
    g_boot_window.scale_applies = (!netplay && !fixed_1x) ? true : dual;
    // Read back from the renderer instead of copied from the request, so the log lines and buffer
    // sizes follow the scale in force.
    g_host_present.present_scale = gr_scale();
}

// The record's renderer settings, switches and all, to the renderer; the
// geometry-correction session armed from them.
void hand_renderer_settings(bool netplay) {
    // Must follow apply_scale_limits, because the geometry line at the end reads present_scale to
    // decide whether to add the hint about needing 2x.
    const Kelvane::RunSettings& rs = run_settings();
    // A negative g_mod_texfilter means that no mod has an opinion. Zero is a real choice and
    // overrides the setting.
    gr_set_texture_filter(g_mod_texfilter >= 0 ? g_mod_texfilter : rs.video.texture_filtering);

    PgxpSessionConfig cfg{};
    cfg.geometry_correction = rs.geometry.correction;
    cfg.perspective_texturing = rs.geometry.perspective_texturing;
    cfg.cpu_mode = rs.geometry.cpu_mode;
    cfg.tolerance = rs.geometry.tolerance;
    cfg.position_fallback = rs.geometry.position_fallback;
    cfg.tolerance_set = rs.geometry.tolerance_set;
    cfg.position_fallback_set = rs.geometry.position_fallback_set;
    cfg.preserve_projection = rs.geometry.preserve_projection;
    cfg.mod_only = rs.geometry.mod_only;
    cfg.netplay_active = netplay ? 1 : 0;
    // What the session decides (its own switches over the settings) stays in
    // its result; the settings keep what was asked.
    PgxpSessionResult pgxp{};
    int32_t decided[12] = {};
    psx_pgxp_session_arm(&pgxp, &cfg, decided);

    gl_renderer_set_pgxp_depth(rs.geometry.depth_buffer);
    gl_renderer_set_fmv_chroma_smoothing(rs.video.fmv_chroma_smoothing);
    gl_renderer_set_texture_lod(rs.video.texture_lod, rs.video.anisotropic_filtering);
    gl_renderer_set_accurate_blending(rs.video.accurate_blending);
    gl_renderer_set_dithering(rs.video.dithering);
    gl_renderer_set_pgxp_color_perspective(rs.geometry.color_correction);
    gl_renderer_set_pgxp_seam(rs.geometry.seam);
    gl_renderer_set_pgxp_depth_threshold(rs.geometry.depth_threshold);
    // The setter is called only when the variable is present, so without it the renderer keeps its
    // own batching default and is not forced to 0.
    if (env_text("PSX_GL_TEXWIN_BATCH"))
        gl_renderer_set_texture_window_batching(env_flag("PSX_GL_TEXWIN_BATCH", ENV_NONZERO, 0));
    gl_renderer_set_scanlines(rs.video.scanlines, rs.video.scanline_strength);

    // Geometry line from the session's answer.
    if (pgxp.geometry || pgxp.texture) {
        int mod_cpu = 0, mod_cull = 0;
        const bool mod = pgxp_mod_requested(&mod_cpu, &mod_cull) != 0;
        std::printf("kelvane: geometry correction %s, perspective texturing %s%s%s%s\n", pgxp.geometry ? "on" : "off",
                    pgxp.texture ? "on" : "off", pgxp.culling ? ", precise culling" : "", mod ? " (PGXP mod)" : "",
                    pgxp.geometry && g_host_present.present_scale < 2
                        ? " (needs an internal resolution of 2x or more to be visible)"
                        : "");
    }
}

// Does more than print: it also gives the renderer its display aspect, marks widescreen as engaged
// and sets the screen kind. It cannot be dropped or made conditional as if it were mere logging.
void log_video_lines(void) {
    // Only the render thread generates frames; without it the switch does nothing.
    if (run_settings().present.frame_generation && !run_settings().present.render_thread)
        std::printf("kelvane: Smooth motion (frame generation) needs the render thread (render_thread = true or "
                    "PSX_RENDER_THREAD=1); off\n");
    int aspect_num = 4, aspect_den = 3;
    host_display_aspect(&aspect_num, &aspect_den);
    gl_renderer_set_display_aspect(aspect_num, aspect_den);
    // Cross-multiplying compares the ratios without division. 16:9 gives 48 against 36 and counts
    // as widescreen, while 8:6 gives 24 against 24 and is still 4:3.
    if (aspect_num * 3 != aspect_den * 4) {
        g_host_present.widescreen_engaged = 1;
        std::printf(
            "kelvane: widescreen %d:%d (%s%s%s; engages at game entry)\n", aspect_num, aspect_den,
            run_settings().widescreen.native_wide ? "native-wide, present 1:1" : "GTE X-squash + stretched present",
            run_settings().widescreen.sprite_anchor_address ? " + sprite tags" : "",
            run_settings().widescreen.hud_sprite_squash ? " + HUD squash" : "");
    }
    gpu_set_screen_kind(run_settings().video.crt_filter);

    const int choice = resolution_choice();
    if (choice != 0) {
        // Holds the text for a choice that has no preset, such as "900 lines" for 900. It is
        // declared outside the inner block because label may point into it until the printf calls
        // below.
        char lines[32];
        const char* label = psx_ir_label_for(choice);
        if (!label) {
            std::snprintf(lines, sizeof lines, "%d lines", choice);
            label = lines;
        }
        // Following the display with a scale still at 1 means that the final number is not known
        // yet. open_gl_context measures the window and prints the result then.
        if (choice == -1 && g_host_present.present_scale < 2)
            std::printf("kelvane: internal resolution %s (reference %d lines): measured when the game window opens\n",
                        label, run_settings().video.reference_lines);
        else
            std::printf("kelvane: internal resolution %s (reference %d lines): %dx requested\n", label,
                        run_settings().video.reference_lines, g_host_present.present_scale);
    }
    if (g_host_present.present_scale > 1 || run_settings().video.texture_filtering != 0)
        std::printf("kelvane: supersampling %dx (antialiasing %s, texture filter %s)\n", g_host_present.present_scale,
                    run_settings().video.antialiasing ? "on" : "off",
                    run_settings().video.texture_filtering ? "bilinear" : "nearest");
    if (run_settings().video.crt_filter != 0)
        std::printf("kelvane: screen-colour model %s\n",
                    run_settings().video.crt_filter == 1
                        ? "crt"
                        : (run_settings().video.crt_filter == 2 ? "composite" : "trinitron"));
}

// Audio without a device (headless) or with one; never fails.
void start_audio(const Kelvane::BootHostRequest& r, bool headless) {
    audio_trace_init();
    psx_host_audio_start(headless ? 1 : 0, r.audio_buffer_ms);
}

// The post-effect settings, before the context so that a preset's errors show at start-up.
void apply_post_effects(void) {
    gl_renderer_set_post_aa(unsigned(run_settings().video.post_antialiasing));
    gl_renderer_set_bloom(run_settings().video.bloom);
    gl_renderer_set_post_shader(run_settings().video.post_shader.c_str());
}

// 0, or 1 after the refusal lines.
int open_hidden_gl(void) {
    // Follows the same order as the visible path: video, attributes, window, context, backend. A
    // failure undoes what was opened before it, so a return of 1 leaves no window and no video
    // behind.
    if (!host_window_init_video_only()) {
        std::printf("kelvane: hidden OpenGL SDL init failed: %s\n", host_window_error());
        return 1;
    }
    // SDL applies OpenGL attributes while it creates a window, so they have to be set before the
    // create call.
    configure_core_gl_context_attributes();
    g_host_present.headless_window = host_window_create("kelvane hidden OpenGL validation", 640, 480,
                                              HOST_WINDOW_OPENGL | HOST_WINDOW_HIDDEN);
    if (!g_host_present.headless_window) {
        std::printf("kelvane: hidden OpenGL window failed: %s\n", host_window_error());
        host_window_quit();
        return 1;
    }
    gl_renderer_set_swap_interval(0);
    apply_post_effects();
    g_host_present.gl_active = gl_renderer_init_context(g_host_present.headless_window) ? 1 : 0;
    // Switched only after the context is up, since the OpenGL table cannot answer before that.
    if (g_host_present.gl_active) gr_set_backend(1);
    // All three must hold: a context, a backend that really switched, and a window that really is
    // hidden. Otherwise the run is refused, because a silent fall back to software would pass for
    // an OpenGL validation.
    if (g_host_present.gl_active && gr_backend() == 1 && host_window_is_hidden(g_host_present.headless_window)) {
        // A netplay simulation is fixed at 1x, so its present_scale stays as apply_scale_limits
        // left it.
        if (!g_host_present.netplay_native_scale) g_host_present.present_scale = gr_scale();
        gl_renderer_set_interpolation(0, 0, 0, 59.94, 0);
        latency_ring_set_backend("opengl");
        latency_ring_set_present_mode(0);
        std::printf("kelvane: hidden OpenGL headless enabled (backend=opengl hidden=1 audio=0 controllers=0)\n");
        return 0;
    }
    std::fprintf(stderr, "kelvane: hidden OpenGL validation unavailable; refusing fallback\n");
    // The renderer is shut down while its window still exists, then the window goes, then the
    // video system. The cleared pointer and flag keep boot_close_host from handling them a second
    // time.
    if (g_host_present.gl_active) gl_renderer_shutdown();
    g_host_present.gl_active = 0;
    gr_set_backend(0);
    host_window_destroy(g_host_present.headless_window);
    g_host_present.headless_window = nullptr;
    host_window_quit();
    return 1;
}

// The configuration is loaded first so that the deadzones below see its values, and the devices
// are refreshed last so that they see the settled ones.
void start_input(const char* argv0) {
    load_input_config((kept_files_dir(argv0, KeptFiles::Config).string() + "/").c_str());
    // A negative deadzone means "not set". With both unset the result is 3277, about a tenth of
    // the 32767 range, and a first player's 40000 is cut to 32767.
    int common = controller_deadzone < 0 ? 3277 : controller_deadzone;
    if (common > 32767) common = 32767;
    int pad = g_players[0].deadzone < 0 ? common : g_players[0].deadzone;  // 0 is a deadzone too
    if (pad > 32767) pad = 32767;
    g_players[0].deadzone = pad;
    // The first player's result becomes the common value too, so an explicit 0 for that player
    // also sets the common deadzone to 0.
    controller_deadzone = pad;
    refresh_player_devices();
}

// 0, or 1 after the line.
int open_window(const Kelvane::BootHostRequest& r) {
    // Creates the window for the chosen renderer, falling back to software if an OpenGL window
    // cannot be had. The caller must look at g_boot_window.renderer again afterwards, as it may
    // have changed from 1 to 0.
    unsigned flags = HOST_WINDOW_RESIZABLE;
    g_boot_window.hidpi_window = false;
    if (g_boot_window.renderer == 1) {
        configure_core_gl_context_attributes();
        flags |= HOST_WINDOW_OPENGL;
        // This reads the choice without the folding done in resolution_choice, which is why both
        // -1 and -2 are tested below.
        const int choice = g_boot_window.internal_resolution_switch != 0 ? g_boot_window.internal_resolution_switch
                                                                         : run_settings().video.internal_resolution;
        if (g_boot_window.scale_applies && (g_boot_window.requested_scale >= 2 || choice == -1 || choice == -2)) {
            // A high-density surface has more pixels than window units on a scaled display. It is
            // asked for only if the picture is enlarged or follows the display, since a 1x picture
            // gains nothing from the extra pixels.
            flags |= HOST_WINDOW_HIGH_DENSITY;
            g_boot_window.hidpi_window = true;
        }
    }
    // A hidden window stays windowed; the setting keeps the mode asked for.
    const int fullscreen = r.hidden_window ? 0 : run_settings().video.fullscreen;
    if (r.hidden_window) flags |= HOST_WINDOW_HIDDEN;
    int w = run_settings().video.window_width, h = 0, num = 0, den = 0;
    host_display_aspect(&num, &den);
    // The height goes in as 0 and is worked out from the configured width and the display aspect.
    // An aspect that is not positive falls back to 4:3.
    clamp_window_aspect(&w, &h, num > 0 ? num : 4, den > 0 ? den : 3);
    g_host_present.window = host_window_create(r.title.c_str(), w, h, flags);
    if (!g_host_present.window && g_boot_window.renderer == 1) {
        // A driver without OpenGL windows still shows the software picture.
        std::fprintf(stderr, "SDL_CreateWindow failed: %s\n", host_window_error());
        // With renderer at 0, boot_open_host skips open_gl_context and open_presentation_outputs
        // opens the SDL renderer. The OpenGL and density flags must go as well, or the second
        // attempt would ask for the same window again.
        g_boot_window.renderer = 0;
        g_boot_window.hidpi_window = false;
        flags &= ~(HOST_WINDOW_OPENGL | HOST_WINDOW_HIGH_DENSITY);
        g_host_present.window = host_window_create(r.title.c_str(), w, h, flags);
    }
    if (!g_host_present.window) {
        std::fprintf(stderr, "SDL_CreateWindow failed: %s\n", host_window_error());
        return 1;
    }
    psx_apply_window_icon(g_host_present.window, r.argv0);
    g_host_present.window_fullscreen = PsxWindowFullscreen{};
    // A failure here is reported but not fatal, because the window itself is usable without
    // fullscreen.
    if (psx_window_fullscreen_set(g_host_present.window, &g_host_present.window_fullscreen,
                                  fullscreen) != 0)
        std::fprintf(stderr, "Fullscreen setup failed: %s\n", host_window_error());
    // Runs once the window exists and before open_gl_context, which uses the cadence's refresh
    // rate for interpolation.
    refresh_host_display_cadence(1, 1);
    return 0;
}

void open_gl_context(const Kelvane::BootHostRequest& r) {
    const bool netplay = r.netplay;
    const int choice = resolution_choice();
    // The scale from boot_video_options was worked out before there was a window. It is redone
    // here only if the answer depends on the display: when following it, or when a line limit can
    // switch supersampling off. Other choices keep their earlier scale.
    if (choice != 0 && g_boot_window.scale_applies &&
        (choice == -1 || run_settings().video.supersample_disable_at_lines > 0)) {
        const int px = match_display_px_h(g_host_present.window);
        const int ss = display_supersample(g_host_present.window);
        // The 32 is the OpenGL maximum from max_scale_for. With 2160 display lines, a reference of
        // 240 and no supersampling the result is 9x. A match_display_max_lines of 1440 brings px
        // down to 1440 and the scale to 6x.
        const int scale = psx_resolve_internal_scale_ss_cap(choice, run_settings().video.reference_lines, px, 32, ss,
                                                            run_settings().video.match_display_max_lines);
        gr_set_scale(scale);
        g_boot_window.requested_scale = scale;
        const char* label = psx_ir_label_for(choice);
        std::printf("kelvane: internal resolution %s: %d px -> %dx requested (supersample %.3gx)\n",
                    label ? label : "custom", px, scale, ss / 1000.0);
    }
    gl_renderer_set_swap_interval(present_effective_swap_interval());
    // The software table answers scale requests until the context is up, so
    // the OpenGL renderer is told its scale here.
    gl_renderer_request_scale(g_boot_window.scale_applies ? g_boot_window.requested_scale : 1);
    // A negative switch means that nothing overrides the setting, while 0 and 1 both do. Dynamic
    // resolution also stays off when the scale is pinned to 1x.
    const int dynres = g_boot_window.dynamic_resolution_switch >= 0 ? g_boot_window.dynamic_resolution_switch
                                                                    : run_settings().video.dynamic_resolution;
    gl_renderer_set_dynamic_resolution(dynres && g_boot_window.scale_applies ? 1 : 0);
    apply_post_effects();
    g_host_present.gl_active = gl_renderer_init_context(g_host_present.window) ? 1 : 0;
    // From here renderer says what really opened and not what was asked: a context that failed
    // turns it to 0.
    g_boot_window.renderer = g_host_present.gl_active;
    dynres_setup();
    psx_video_current(&g_boot_window.video);
    g_boot_window.video_valid = true;
    vivova_overlay_setup(r.argv0, r.game_name);
    Kelvane::load_bezel_artwork(r.argv0, g_bezel_path, g_host_present.gl_active != 0);
    if (g_host_present.gl_active) {
        gr_set_backend(1);
        // Repeats the dual-raster flags of boot_choose_renderer now that the context is up. It
        // also covers a run in which netplay_gl_present is already set although this request is
        // not netplay.
        if (netplay || g_host_present.netplay_gl_present) {
            gl_renderer_set_cpu_auth_dual(1);
            g_host_present.framebuffer_present = 0;
            g_host_present.netplay_gl_present = 1;
            g_host_present.netplay_native_scale = 1;
        }
    } else {
        // The context's own lines say why; the software presenter takes over.
        gr_set_backend(0);
        // Undoes the OpenGL half of the netplay set-up, so that nothing later presents through a
        // context that does not exist. A netplay session goes on as a pure software simulation at
        // 1x.
        gl_renderer_set_cpu_auth_dual(0);
        g_host_present.framebuffer_present = 1;
        g_host_present.netplay_gl_present = 0;
        if (netplay) {
            gr_set_scale(1);
            g_host_present.netplay_native_scale = 1;
        }
    }
    // Outside netplay the renderer's scale is read again, because the backend may have changed
    // since apply_scale_limits recorded it.
    if (!g_host_present.netplay_software_gpu_locked && !g_host_present.netplay_gl_present &&
        !g_host_present.netplay_native_scale)
        g_host_present.present_scale = gr_scale();
    // Turns the pacer period into a rate: 20 ms gives 50 Hz. A period that is not positive would
    // divide by zero or make no sense, so 59.94 stands in.
    const double guest_hz =
        g_present_cadence.pacer_period_ms > 0.0 ? 1000.0 / g_present_cadence.pacer_period_ms : 59.94;
    gl_renderer_set_interpolation(run_settings().present.frame_interpolation, g_present_cadence.host_refresh_hz,
                                  run_settings().present.frame_interpolation_fps, guest_hz,
                                  run_settings().present.frame_interpolation_blend);
    gl_renderer_set_interpolation_source(run_settings().present.frame_interpolation_source);
}

// 0, or 1 after the line.
int open_presentation_outputs(void) {
    // Opens what the chosen presenter draws into. It must follow open_gl_context, because
    // gl_active decides between the two paths and present_scale sets the sizes.
    latency_ring_set_backend(g_host_present.gl_active ? "opengl" : "software");
    latency_ring_set_present_mode(present_effective_swap_interval());
    const bool fixed_1x = g_host_present.netplay_native_scale || g_host_present.netplay_software_gpu_locked;
    const int scale = g_host_present.present_scale > 1 ? g_host_present.present_scale : 1;
    if (!g_host_present.gl_active) {
        sdl_renderer = present_sw_open_renderer(g_host_present.window);
        if (!sdl_renderer) {
            std::printf("SDL_CreateRenderer failed: %s\n", host_sdl_error());
            return 1;
        }
        // The renderer can re-create the window, which lands where its windowed
        // size was centred: desktop fullscreen is placed over the display again.
        int bx = 0, by = 0, bw = 0, bh = 0;
        if (g_host_present.window_fullscreen.mode == 1 &&
            host_window_display_bounds(g_host_present.window, &bx, &by, &bw, &bh)) {
            host_window_cover(g_host_present.window, bx, by, bw, bh);
            host_window_sync(g_host_present.window);
        }
        // The logical picture is 480 lines per scale step, and its width follows the aspect. At 2x
        // and 4:3 that is 1280 by 960.
        const int lh = fixed_1x ? 480 : 480 * scale;
        int num = 0, den = 0;
        host_display_aspect(&num, &den);
        // Multiplying before dividing keeps the fraction: 16 * 480 / 9 is 853, while 16 / 9 first
        // would give 1 and a width of 480. A bad aspect gives 0 and takes the 4:3 width below.
        const int lw = num > 0 && den > 0 ? num * lh / den : 0;
        g_host_present.logical_width = lw > 0 ? lw : lh * 4 / 3;
        host_sdl_set_logical_size(sdl_renderer, g_host_present.logical_width, lh);
    }
    // The staging buffer grows with the square of the scale and is capped at 4x. 368640 is 640 *
    // 576, the 1x size of the texture below, so 4x needs 16 times that, or 5898240. The 64-bit
    // casts keep the product from overflowing.
    const int s = fixed_1x ? 1 : (scale < 4 ? scale : 4);
    if (!ensure_sdl_pixel_buf_capacity(uint64_t(s) * uint64_t(s) * 368640u)) {
        std::printf("failed to allocate %dx staging buffer\n", s);
        return 1;
    }
    if (!g_host_present.gl_active) {
        const int t = fixed_1x ? 1 : scale;
        // Returns nonzero on failure, the opposite of the capacity check above, which returns
        // false.
        if (ensure_sdl_present_texture(640 * t, 576 * t) != 0) {
            std::printf("SDL_CreateTexture failed: %s\n", host_sdl_error());
            return 1;
        }
    }
    log_present_cadence();
    return 0;
}

// 0, or 1 after the line.
int install_present_hook(bool netplay) {
    // Asked this late because texture-bank support depends on the backend that really opened, and
    // an OpenGL request may have ended in software by now.
    if (netplay && psx_mod_netplay_requires_texture_banks() && !psx_mod_texture_banks_supported()) {
        std::fprintf(stderr, "kelvane: this title's netplay profile requires OpenGL retained texture banks; the "
                             "backend is unavailable\n");
        return 1;
    }
    // Comes last because from here on a VBlank can present, and that needs the window, renderer
    // and buffers of the earlier steps.
    gpu_set_vblank_callback(sdl_vblank_present);
    return 0;
}

}  // namespace

extern "C" {

int psx_resolution_choice(void) { return resolution_choice(); }

// Returns null for a value that is not a preset, such as 900, so callers have to supply their own
// text. The string is static and must not be freed.
const char* psx_ir_label_for(int value) {
    for (const IrPreset& p : k_ir_labels)
        if (p.value == value) return p.label;
    return nullptr;
}

// Turns a choice into a whole multiplier from 1 to max_scale: pick a target in lines, enlarge it
// by the supersample factor in thousandths, divide by the reference rounding up, then apply the
// match-display limit. It reads no global state, so equal arguments give equal results.
int psx_resolve_internal_scale_ss_cap(int choice, int ref_lines, int display_lines, int max_scale, int ss_milli,
                                      int match_max_lines) {
    if (choice == -2) choice = -1;
    // The factor is held between 1.0x and 4.0x, and exactly 1000 counts as no supersampling.
    const int ss = ss_milli < 1000 ? 1000 : (ss_milli > 4000 ? 4000 : ss_milli);
    const bool supersampled = ss >= 1001;
    const int ref = ref_lines > 0 ? ref_lines : 240;
    // A target at or below the reference stays at 1. Above it the quotient is rounded up and then
    // capped: with a reference of 240, 720 lines give 3, 1080 give 5 and 17280 give 72, cut to the
    // maximum.
    auto step = [&](long long target) {
        if (target <= ref) return 1;
        int s = ceil_div(target, ref);
        if (s > max_scale) s = max_scale;
        return s < 2 ? 1 : s;
    };
    long long target;
    if (choice == -1) {
        // With 1080 display lines and a factor of 1500 the target is 1620 lines, which at a
        // reference of 240 is 7x. An unknown display height of 0 skips the multiplication and ends
        // at 1x.
        target = supersampled && display_lines > 0 ? ceil_div((long long)display_lines * ss, 1000) : display_lines;
    } else if (choice >= 2) {
        // The product is taken in 64 bits and the target is limited to 34560 lines, which is
        // 34560000 thousandths. A choice of 8640 at 4.0x just reaches that limit.
        if (!supersampled)
            target = choice;
        else if ((long long)choice * ss > 34560000LL)
            target = 34560;
        else
            target = ceil_div((long long)choice * ss, 1000);
    } else {
        // Native (1), 0 and unknown negative values end here at 1x, whatever the supersample
        // factor says.
        return 1;
    }
    int scale = step(target);
    if (choice == -1 && match_max_lines > 0) {
        // The limit applies after supersampling. A 2160-line display at 2.0x would give 18x over a
        // reference of 240, but a limit of 1440 lines holds it to 6x. A limit no higher than the
        // reference leaves 1x.
        if (match_max_lines >= 2 && match_max_lines > ref) {
            const int cap = step(match_max_lines);
            if (cap < scale) scale = cap;
        } else {
            scale = 1;
        }
    }
    return scale;
}

// Gives the factor in thousandths. A display with at least supersample_disable_at_lines lines gets
// 1000, meaning none, as it is fine enough by itself; a limit of 0 turns that test off. The window
// may be null, as it is before one has been created.
int display_supersample(void* window) {
    if (run_settings().video.supersample_disable_at_lines > 0 &&
        host_window_display_lines(window) >= run_settings().video.supersample_disable_at_lines)
        return 1000;
    return run_settings().video.supersample_milli;
}

// Limits the measured height itself, before any supersampling is applied to it. A
// match_display_max_lines of 0 means no limit.
int match_display_px_h(void* window) {
    const int lines = host_window_display_lines(window);
    return run_settings().video.match_display_max_lines > 0 && lines > run_settings().video.match_display_max_lines
               ? run_settings().video.match_display_max_lines
               : lines;
}

namespace {
// Used before the window exists, so the display is queried with a null window. The backend's
// maximum is applied here: 2160 lines over 240 ask for 9x, which software cuts to 4x.
int scale_for_choice(int choice, int display_lines, int backend) {
    int ss = run_settings().video.supersample_milli;
    if (run_settings().video.supersample_disable_at_lines > 0 &&
        host_window_display_lines(nullptr) >= run_settings().video.supersample_disable_at_lines)
        ss = 1000;
    return psx_resolve_internal_scale_ss_cap(choice, run_settings().video.reference_lines, display_lines,
                                             max_scale_for(backend), ss, run_settings().video.match_display_max_lines);
}
}  // namespace

// Needs the renderer from boot_choose_renderer, as that sets the maximum. A choice of 0 takes
// internal_scale as a multiplier unchecked, which is why boot_video_options raises it to at least
// 1 and apply_scale_limits caps it.
void apply_internal_resolution(int display_lines) {
    const int choice = resolution_choice();
    g_boot_window.requested_scale =
        choice == 0 ? run_settings().video.internal_scale : scale_for_choice(choice, display_lines, g_boot_window.renderer);
}

// Predicts the scale without changing any state, so it can be asked before a boot. It takes the
// backend from the settings, because g_boot_window.renderer may not be chosen yet, and counts
// every renderer setting other than 0 as OpenGL.
int boot_expected_internal_scale(void) {
    int choice = resolution_choice();
    // The environment's choice is read at the boot; until then it is looked
    // at here without a word, the boot says what it makes of it.
    if (g_boot_window.internal_resolution_switch == 0) {
        int32_t parsed = 0;
        const char* v = env_text("PSX_INTERNAL_RESOLUTION");
        if (v && *v && Kelvane::psx_ir_parse(v, &parsed) && parsed != 0) choice = parsed == -2 ? -1 : parsed;
    }
    const int scale =
        choice == 0 ? run_settings().video.internal_scale
                    : scale_for_choice(choice, match_display_px_h(nullptr), run_settings().video.renderer == 0 ? 0 : 1);
    return scale < 1 ? 1 : scale;
}
}

namespace Kelvane {

// The artwork is handed to the OpenGL renderer, so there is nothing to do without a context. The
// configured path is resolved through the program's directory.
void load_bezel_artwork(const char* argv0, const std::string& path_text, bool gl_active) {
    if (path_text.empty() || !gl_active) return;
    const std::string path = anchor_on_exe_dir(argv0, path_text).string();
    std::vector<uint8_t> data;
    if (FILE* f = psx::open_input_file(path.c_str())) {
        uint8_t chunk[65536];
        size_t n = 0;
        while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) data.insert(data.end(), chunk, chunk + n);
        std::fclose(f);
    }
    int w = 0, h = 0;
    // A file that cannot be opened leaves data empty and ends in the same message as an image the
    // renderer rejects. Neither one stops the boot.
    if (data.empty() || !gl_renderer_set_bezel_image(data.data(), data.size(), &w, &h)) {
        std::printf("kelvane: bezel artwork not loaded: %s\n", path.c_str());
        return;
    }
    std::printf("kelvane: bezel artwork %dx%d from %s\n", w, h, path.c_str());
}

// The first step of a boot: returns 0, or 1 when a netplay profile refuses the renderer. The later
// steps read the renderer and the netplay flags that are set here.
int boot_choose_renderer(bool headless, bool headless_opengl, bool netplay) {
    g_host_present.framebuffer_present = run_settings().video.framebuffer_present;
    // What opens is kept apart from the setting, which keeps what was asked.
    int asked = headless_opengl ? 1 : run_settings().video.renderer;
    if (netplay && !psx_mod_netplay_renderer_allowed(asked)) {
        std::fprintf(stderr, "kelvane: this title's netplay profile requires OpenGL retained textures; select the "
                             "OpenGL renderer\n");
        return 1;
    }
    if (asked == 2) {
        std::printf("kelvane: Vulkan renderer is not available in this build (PSX_ENABLE_VULKAN=OFF); using OpenGL "
                    "instead.\n");
        asked = 1;
    }
    // Cleared first so that an offline boot does not inherit the flags of an earlier netplay
    // session.
    g_host_present.netplay_gl_present = 0;
    g_host_present.netplay_native_scale = 0;
    gl_renderer_set_cpu_auth_dual(0);
    if (netplay) {
        g_host_present.netplay_native_scale = 1;
        if (asked == 1) {
            g_host_present.netplay_gl_present = 1;
            g_host_present.framebuffer_present = 0;
            gl_renderer_set_cpu_auth_dual(1);
            g_boot_window.renderer = 1;
            std::printf("kelvane: netplay \xE2\x80\x94 dual-raster (SW@1x CPU-auth + OpenGL present quality; no FBO "
                        "readback)\n");
            std::printf("kelvane: renderer backend requested: opengl (netplay dual-raster)\n");
        } else {
            g_boot_window.renderer = 0;
            std::printf("kelvane: renderer backend requested: software (netplay sim)\n");
        }
    } else {
        // Plain headless runs have no window to hold a context, so they are forced to software.
        // The suffix in the log line tells the user when an OpenGL setting was set aside for that
        // reason.
        const bool forced = headless && !headless_opengl;
        g_boot_window.renderer = forced ? 0 : (asked == 1 ? 1 : 0);
        const char* suffix = headless_opengl ? " (hidden context)" : (forced && asked == 1 ? " (headless)" : "");
        std::printf("kelvane: renderer backend requested: %s%s\n", backend_name(g_boot_window.renderer), suffix);
    }
    // The OpenGL table answers only once its context is up, so the software
    // rasteriser draws until then.
    gr_set_backend(0);
    std::fflush(stdout);
    return 0;
}

// After boot_open_host this may differ from the first choice, because a failed OpenGL window or
// context changes it to 0.
int boot_requested_backend(void) { return g_boot_window.renderer; }

void boot_video_options(bool netplay) {
    // The session's requests, then the switches over them: the last of the fill.
    session_internal_resolution();
    session_host_look();
    run_settings_fill_renderer_switches();
    read_env_video_options();
    // Announced here only without a line limit. With one, the factor depends on the display, and
    // open_gl_context prints it with the measured scale.
    if (display_supersample(nullptr) != 1000 && run_settings().video.supersample_disable_at_lines == 0)
        std::printf("kelvane: supersample %.3gx on the internal-resolution target\n",
                    run_settings().video.supersample_milli / 1000.0);
    // There is no window yet, so the display is measured with null. The scale is provisional where
    // it depends on the display.
    apply_internal_resolution(match_display_px_h(nullptr));
    if (g_boot_window.requested_scale < 1) g_boot_window.requested_scale = 1;
    // The present switch value is passed as the default, so an absent variable leaves it
    // unchanged.
    g_boot_window.dynamic_resolution_switch =
        env_flag("PSX_DYNRES", ENV_NONZERO, g_boot_window.dynamic_resolution_switch);
    env_resolution("PSX_DYNRES_MIN", g_boot_window.dynamic_resolution_min_switch);
    // These three run in a fixed order: the limits settle present_scale, which both the geometry
    // line and the video lines then read.
    apply_scale_limits(netplay);
    hand_renderer_settings(netplay);
    log_video_lines();
    std::fflush(stdout);
}

// The run thread waits on the render thread, which will never answer.
static int run_thread_blocked(void) { return rt_current_wait() != nullptr ? 1 : 0; }

// The orderly exit without the window system: cards, exit trace and the
// last-run report, which the exit handlers would write; the render thread is
// left where it waits. Met on the render thread, the guest is stopped first.
static void on_display_lost(void) {
    psx_crash_trace_set_exit_origin("display_lost");
    // The guest gets up to 3 seconds to stop, and a negative answer means that it did not. The
    // cards are flushed in either case, since skipping that would lose the player's saves for
    // certain.
    if (boot_run_park_for_exit(3000, run_thread_blocked) >= 0)
        std::fprintf(stderr, "kelvane: the emulation stopped before the memory cards were flushed\n");
    else
        std::fprintf(stderr, "kelvane: the emulation did not stop within 3 s; flushing the memory cards anyway\n");
    shutdown_runtime();
    psx_crash_trace_dump("atexit", nullptr);
    psx_exit_say_last_line();
}

namespace {

// The last console line that starts with `prefix`, without it; "" for none.
std::string last_line_after(const std::string& console, const char* prefix) {
    const size_t at = console.rfind(prefix);
    if (at == std::string::npos || (at > 0 && console[at - 1] != '\n')) return {};
    const size_t start = at + std::strlen(prefix);
    // The last line may lack a newline, and then the rest of the text is taken. "boot ROM:
    // stopped" with the prefix "boot ROM: " gives "stopped".
    const size_t end = console.find('\n', start);
    return console.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

}  // namespace

// Builds the box from the first line of the fatal message and, where the cause is recognised, puts
// a plain explanation above it. An unknown dispatch address is tried first, then the console's
// last boot ROM line. With neither, the first line stands alone, and a null message counts as
// empty.
std::string fatal_box_text(const char* fatal, const std::string& console) {
    const std::string text = fatal ? fatal : "";
    const std::string first = text.substr(0, text.find('\n'));
    std::string lead;
    unsigned addr = 0;
    if (std::sscanf(first.c_str(), "FAIL-FAST unknown dispatch: addr=0x%x", &addr) == 1) {
        char line[256];
        // The mask drops the top three address bits, so the cached and uncached mirrors compare
        // alike. 0xBFC00100 becomes 0x1FC00100, inside the 512 KB BIOS range, while 0x80010000
        // becomes 0x00010000 and is reported as a jump by the game.
        if ((addr & 0x1FFFFFFFu) >= 0x1FC00000u && (addr & 0x1FFFFFFFu) < 0x1FC80000u)
            std::snprintf(line, sizeof line,
                          "The BIOS file is not an image this build runs: it went to 0x%08X in the BIOS, where this "
                          "build has no code. Choose another BIOS file, or none for the built-in one.",
                          addr);
        else
            std::snprintf(line, sizeof line, "The game jumped to 0x%08X, where there is no code, and cannot go on.",
                          addr);
        lead = line;
    } else if (const std::string rom = last_line_after(console, "boot ROM: "); !rom.empty()) {
        if (rom.find("truncated image") != std::string::npos)
            lead = "The disc image is damaged or cut short: the disc ends before its data does. Make the image "
                   "again from the disc.";
        else if (rom.find("no ISO 9660 volume descriptor") != std::string::npos)
            lead = "The disc image is damaged or is no PlayStation disc: it holds no volume descriptor.";
        else
            lead = "The boot ROM stopped: " + rom;
    }
    if (lead.empty()) return first;
    return lead + "\n\nFor a report: " + first;
}

}  // namespace Kelvane

// A player in a window would otherwise see it close with no word.
static void show_fatal_box(const char* message) {
    char console[4096];
    uint64_t total = 0;
    // The string is built from the returned count, so the buffer needs no terminator.
    const uint64_t n = psx_guest_tty_snapshot(console, sizeof console, &total);
    const std::string text = Kelvane::fatal_box_text(message, std::string(console, size_t(n)));
    host_show_message_box(HOST_BOX_WARNING, "The game stopped", text.c_str());
}

namespace Kelvane {

// Returns 0, or 1 after the failing step has printed its line. A failure in the windowed path
// leaves earlier steps open, and closing them is the work of boot_close_host.
int boot_open_host(const BootHostRequest& r) {
    // Headless runs skip input and the visible window but still install the VBlank hook, and audio
    // starts without a device.
    if (r.headless || r.headless_opengl) {
        start_audio(r, true);
        if (!r.headless_opengl) {
            std::printf("kelvane: headless frontend enabled\n");
        } else if (open_hidden_gl() != 0) {
            std::fflush(stdout);
            return 1;
        }
        std::fflush(stdout);
        return install_present_hook(r.netplay);
    }
    // SDL hints have to be in place before the window or renderer they concern is created, so they
    // go first.
    host_window_set_hints(run_settings().video.antialiasing);
    if (!host_window_init_video()) {
        std::fprintf(stderr, "SDL_Init failed: %s\n", host_window_error());
        return 1;
    }
    start_input(r.argv0);
    start_audio(r, false);
    if (open_window(r) != 0) return 1;
    host_x_display_watch(on_display_lost, boot_run_park_now);
    // A hidden window has no player to read the box, and a modal message would only hold up the
    // run.
    if (!r.hidden_window) psx_fatal_halt_set_notice(show_fatal_box);
    // Tested after open_window, which may have fallen back to software.
    if (g_boot_window.renderer == 1) open_gl_context(r);
    if (open_presentation_outputs() != 0) return 1;
    std::fflush(stdout);
    return install_present_hook(r.netplay);
}

// Takes things down in reverse. The notice and VBlank callbacks go first, so that neither can
// reach a window about to be destroyed; the renderers go before their windows, and the video
// system goes last. Cleared handles and gl_active keep a second call from closing the same objects
// again.
void boot_close_host(void) {
    psx_fatal_halt_set_notice(nullptr);
    gpu_set_vblank_callback(nullptr);
    if (g_host_present.gl_active) gl_renderer_shutdown();
    g_host_present.gl_active = 0;
    present_sw_shutdown();
    host_window_destroy(g_host_present.window);
    g_host_present.window = nullptr;
    host_window_destroy(g_host_present.headless_window);
    g_host_present.headless_window = nullptr;
    psx_host_audio_shutdown();
    host_window_quit();
}

}  // namespace Kelvane

// Drops every choice of the last boot, including the environment switches, so boot_choose_renderer
// and boot_video_options must run again before anything relies on this state. The generation skips
// 0 when it wraps around.
extern "C" void boot_window_power_on_reset(void) {
    g_boot_window = {};
    // A new execution re-arms the stereo readiness receipt.
    if (++g_openxr_ready_execution_generation == 0) g_openxr_ready_execution_generation = 1;
}

// Each output pointer may be null if the caller does not want that value. Without a visible window
// the four sizes are 0, and the hidden OpenGL window is not measured.
extern "C" void psx_video_resolution_info(int* ir, int* ref_lines, int* requested_scale, int* hidpi, int* win_w,
                                          int* win_h, int* px_w, int* px_h) {
    int w = 0, h = 0, pw = 0, ph = 0;
    if (g_host_present.window) {
        host_display_window_size(g_host_present.window, &w, &h);
        host_gl_drawable_size(g_host_present.window, &pw, &ph);
    }
    // Reports the choice after folding, so an Auto setting shows up as -1.
    if (ir) *ir = resolution_choice();
    if (ref_lines) *ref_lines = run_settings().video.reference_lines;
    if (requested_scale) *requested_scale = g_boot_window.requested_scale;
    if (hidpi) *hidpi = g_boot_window.hidpi_window ? 1 : 0;
    if (win_w) *win_w = w;
    if (win_h) *win_h = h;
    if (px_w) *px_w = pw;
    if (px_h) *px_h = ph;
}
