// The start-up fill of the run's settings from the configuration files.
#include "runtime/config/run_settings_fill.h"

#include <cmath>
#include <cstdio>
#include <string>

#include "runtime/config/run_settings.h"
#include "runtime/host/env.h"

namespace Kelvane {

namespace {

constexpr double k_max_fov_scale = 8.0;

// NaN, infinities, zero and negatives fail; exactly 8 passes.
bool fov_in_range(double v) { return std::isfinite(v) && v > 0.0 && v <= k_max_fov_scale; }

// The numbers are those NetplaySettings gives for local_viewport_aspect. The match is exact, and
// other text, the empty string included, gives 0.
int32_t viewport_aspect(const std::string& a) {
    if (a == "16:9") return 1;
    if (a == "21:9") return 2;
    if (a == "adaptive") return 3;
    if (a == "fixed") return 4;
    return 0;
}

}  // namespace

// Most fields are assigned without a condition, so running this after the user or launcher fill
// would undo their choices. The record's own defaults survive only for fields not named here or
// guarded by an `if`.
void run_settings_fill_game(const GameConfig& gc) {
    const RuntimeConfig& rt = gc.runtime;
    run_settings_change(0, [&](RunSettings& rs) {
        rs.pads.offline_count = 1;
        // The initialiser is positional, so these values must keep the field order of
        // NetplayDiscExpect.
        rs.netplay.disc_expect = {gc.require_cue, gc.required_tracks, gc.has_required_leadout_lba,
                                  uint32_t(gc.required_leadout_lba), gc.required_disc_fp};
        rs.netplay.local_viewport = gc.local_viewport == "vertical_split" ? 1 : 0;
        rs.netplay.local_viewport_aspect = viewport_aspect(gc.local_viewport_aspect);
        rs.netplay.local_viewport_projection = gc.local_viewport_renderer == "projection" ? 1 : 0;
        // The configured flag rises only together with a 1: a game that leaves the sink off leaves
        // it unconfigured, not configured as off.
        if (rt.turbo_audio_sink) {
            rs.audio.turbo_sink_configured = true;
            rs.audio.turbo_sink = 1;
        }
        rs.video.internal_scale = rt.supersampling;
        rs.video.depth24_trailing_margin = rt.depth24_trailing_margin;
        rs.video.internal_resolution = rt.internal_resolution;
        rs.video.reference_lines = rt.resolution_reference_lines;
        rs.video.match_display_max_lines = rt.match_display_max_lines;
        rs.video.supersample_disable_at_lines = rt.supersample_disable_at_lines;
        // An internal resolution of -2 already means dynamic, so it turns the switch on even when
        // the game's separate flag is off.
        rs.video.dynamic_resolution = (rt.internal_resolution == -2 || rt.dynamic_resolution) ? 1 : 0;
        // Has to follow the line that sets dynamic_resolution, since it copies the merged switch:
        // a resolution of -2 with the flag off is recorded as {-2, 1}.
        rs.video.title_resolution = {rt.internal_resolution, rs.video.dynamic_resolution};
        rs.video.dynamic_resolution_min = rt.dynamic_resolution_min;
        // Zero or a negative width leaves the record's width as it was.
        if (rt.window_width > 0) rs.video.window_width = rt.window_width;
        rs.video.antialiasing = rt.antialiasing ? 1 : 0;
        rs.video.post_antialiasing = rt.antialiasing_mode;
        rs.video.bloom = rt.bloom;
        rs.video.post_shader = rt.post_shader.string();
        // Both start equal. PSX_SUPERSAMPLE later changes only supersample_milli, so the title's
        // own value is still there beside it.
        rs.video.supersample_milli = rs.video.title_supersample_milli = rt.supersample_milli;
        rs.video.texture_filtering = rt.texture_filtering;
        rs.video.fmv_filter = rt.fmv_filter;
        rs.geometry.correction = rt.geometry_correction ? 1 : 0;
        rs.geometry.perspective_texturing = rt.perspective_texturing ? 1 : 0;
        rs.geometry.cpu_mode = rt.pgxp_cpu_mode ? 1 : 0;
        rs.geometry.tolerance = float(rt.pgxp_tolerance);
        rs.geometry.tolerance_set = rt.pgxp_tolerance_set ? 1 : 0;
        rs.geometry.position_fallback = rt.pgxp_position_fallback ? 1 : 0;
        rs.geometry.position_fallback_set = rt.pgxp_position_fallback_set ? 1 : 0;
        rs.geometry.preserve_projection = rt.pgxp_preserve_projection ? 1 : 0;
        rs.geometry.mod_only = rt.pgxp_mod_only ? 1 : 0;
        rs.geometry.depth_buffer = rt.pgxp_depth_buffer ? 1 : 0;
        rs.video.fmv_chroma_smoothing = rt.fmv_chroma_smoothing ? 1 : 0;
        rs.video.texture_lod = rt.texture_lod;
        rs.video.anisotropic_filtering = rt.anisotropic_filtering;
        rs.video.accurate_blending = rt.accurate_blending ? 1 : 0;
        rs.video.dithering = rt.dithering;
        rs.geometry.color_correction = rt.pgxp_color_correction ? 1 : 0;
        rs.geometry.seam = rt.pgxp_seam;
        rs.geometry.depth_threshold = float(rt.pgxp_depth_threshold);
        rs.video.renderer = rt.renderer;
        rs.video.crt_filter = rt.crt_filter;
        rs.video.scanlines = rt.scanlines ? 1 : 0;
        rs.video.scanline_strength = float(rt.scanline_strength);
        rs.video.aspect_num = rt.aspect_num;
        rs.video.aspect_den = rt.aspect_den;
        rs.present.low_latency_input = rt.low_latency_input ? 1 : 0;
        rs.present.render_thread = rt.render_thread ? 1 : 0;
        rs.video.offer_render_pipeline = rt.offer_render_pipeline;
        rs.launcher.quick_controls = rt.launcher_quick_controls;
        rs.present.frame_generation = rt.frame_generation ? 1 : 0;
        rs.present.frame_generation_method = rt.frame_generation_method;
        rs.present.present_thread = rt.present_thread ? 1 : 0;
        rs.video.vsync = rt.vsync;
        rs.present.frame_interpolation = rt.frame_interpolation ? 1 : 0;
        rs.present.frame_interpolation_fps = rt.frame_interpolation_fps;
        rs.movies.skip_total_table = rt.fmv_skip_total_table;
        rs.movies.skip_movie_id = rt.fmv_skip_movie_id;
        // A zero from the game keeps the record's default of 3.
        if (rt.fmv_skip_end_total != 0) rs.movies.skip_end_total = rt.fmv_skip_end_total;
        rs.movies.skip_no_xa = rt.fmv_skip_no_xa ? 1 : 0;
        rs.movies.skip_no_xa_hold = rt.fmv_skip_no_xa_hold;
        rs.audio.spu_hq = rt.spu_hq;
        // Built from the game's configuration rather than from `rs`, so it stays the title's look
        // when later steps change the live fields. The order is that of TitleLook's fields.
        rs.video.title_look = {rt.crt_filter,
                               rt.scanlines ? 1 : 0,
                               int32_t(rt.scanline_strength * 100.0 + 0.5),
                               rt.antialiasing ? 1 : 0,
                               rt.texture_filtering,
                               rt.fmv_filter,
                               rt.spu_hq ? 1 : 0};
        rs.movies.auto_skip = rt.auto_skip_fmv ? 1 : 0;
    });
}

// Works as a layer over the game's fill: a key missing from the file has its `has_` flag unset and
// leaves the earlier value alone. The environment switch for the field of view is the one value
// here that does not come from the file.
void run_settings_fill_user(const UserSettings& s, bool offer_vulkan) {
    run_settings_change(0, [&](RunSettings& rs) {
        if (s.has_renderer) {
            rs.video.renderer = s.renderer;
            // The fallback overwrites the 2 just stored, inside the same edit. It sits in the
            // key's branch, so it acts on the user's request and not on a renderer the game's file
            // chose.
            if (s.renderer == 2 && !offer_vulkan) {
                rs.video.renderer = 1;
                std::printf("kelvane: settings requested Vulkan, but this game does not offer Vulkan in the launcher; "
                            "using OpenGL.\n");
            }
        }
        if (s.has_lobby_url && !s.lobby_url.empty()) rs.launcher.lobby_url = s.lobby_url;
        if (s.has_window_width) rs.video.window_width = s.window_width;
        if (s.has_fov_scale) {
            // A value out of range is reported and the previous scale kept, not clamped.
            if (fov_in_range(s.fov_scale))
                rs.widescreen.fov_scale = s.fov_scale;
            else
                std::fprintf(stderr, "kelvane: settings.toml [video] fov_scale %g ignored (must be > 0 and <= 8)\n",
                             s.fov_scale);
        }
        // Read after the file's key so that it wins. When its value is refused, the scale from the
        // file, or the earlier one, remains. The 0.0 handed in as fallback fails fov_in_range, so
        // it ends in the message instead of being stored.
        if (const char* text = env_text("PSX_GTE_FOV_SCALE")) {
            const double v = env_real("PSX_GTE_FOV_SCALE", 0.0, 0.0, k_max_fov_scale, ENV_WHOLE);
            if (fov_in_range(v))
                rs.widescreen.fov_scale = v;
            else
                env_bad_text("PSX_GTE_FOV_SCALE", text, "must be a number > 0 and <= 8");
        }
        if (s.has_auto_skip_fmv) rs.movies.auto_skip = s.auto_skip_fmv ? 1 : 0;
        if (s.has_fullscreen) rs.video.fullscreen = s.fullscreen;
        if (s.has_internal_scale) {
            // The user's scale replaces the game's resolution choice, which
            // would otherwise be resolved over it when the window opens.
            rs.video.internal_scale = s.internal_scale;
            rs.video.internal_resolution = 0;
            // The title's request is cleared along with the live one, or it would still name a
            // resolution the user replaced. The dynamic-resolution fields are not touched.
            rs.video.title_resolution.internal_res = 0;
        }
        // One flag covers both halves, so the ratio is replaced as a pair.
        if (s.has_aspect_ratio) {
            rs.video.aspect_num = s.aspect_w;
            rs.video.aspect_den = s.aspect_h;
        }
        // The second argument repeats the default in HotkeySettings. A stored 0 is kept and leaves
        // the key unassigned, while an unusable code such as 50 becomes 1272.
        if (s.has_rewind_pad) rs.hotkeys.pad_rewind = validated_hotkey_code(s.rewind_pad, 1272);
        if (s.has_save_state_menu_pad)
            rs.hotkeys.pad_save_state_menu = validated_hotkey_code(s.save_state_menu_pad, 2040);
        if (s.has_fast_forward_pad) rs.hotkeys.pad_fast_forward = validated_hotkey_code(s.fast_forward_pad, 1528);
        // The default here is 0, so an unusable code leaves this toggle without a key.
        if (s.has_fast_forward_toggle_pad)
            rs.hotkeys.pad_fast_forward_toggle = validated_hotkey_code(s.fast_forward_toggle_pad, 0);
        if (s.has_fast_forward_speed) rs.present.fast_forward_speed = fast_forward_speed_from(s.fast_forward_speed);
        if (s.has_fast_forward_toggle) rs.present.fast_forward_toggles = s.fast_forward_toggle ? 1 : 0;
        rs.pads.offline_count = 1;
        if (s.has_low_latency_input) rs.present.low_latency_input = s.low_latency_input ? 1 : 0;
        if (s.has_render_thread) rs.present.render_thread = s.render_thread ? 1 : 0;
        if (s.has_present_thread) rs.present.present_thread = s.present_thread ? 1 : 0;
        if (s.has_frame_generation) rs.present.frame_generation = s.frame_generation ? 1 : 0;
        if (s.has_vsync) rs.video.vsync = s.vsync;
        if (s.has_frame_interpolation) rs.present.frame_interpolation = s.frame_interpolation ? 1 : 0;
        if (s.has_frame_interpolation_fps) rs.present.frame_interpolation_fps = s.frame_interpolation_fps;
    });
}

// Writes nearly all its fields whether or not the user ever set them, so it must run after the
// other two fills and replaces what they chose.
void run_settings_fill_launcher(const UserSettings& w) {
    run_settings_change(0, [&](RunSettings& rs) {
        rs.video.renderer = w.renderer;
        rs.present.render_thread = w.render_thread ? 1 : 0;
        rs.present.present_thread = w.present_thread ? 1 : 0;
        rs.present.frame_generation = w.frame_generation ? 1 : 0;
        rs.video.vsync = w.vsync;
        rs.video.fullscreen = w.fullscreen;
        // The scale is the exception: without its flag, the resolution choice of the earlier fills
        // stands.
        if (w.has_internal_scale) {
            rs.video.internal_scale = w.internal_scale;
            rs.video.internal_resolution = 0;
            rs.video.title_resolution.internal_res = 0;
        }
        rs.present.frame_interpolation = w.frame_interpolation ? 1 : 0;
        rs.present.frame_interpolation_fps = w.frame_interpolation_fps;
        rs.video.aspect_num = w.aspect_w;
        rs.video.aspect_den = w.aspect_h;
        // Unlike the game's fill, this stores a zero width too.
        rs.video.window_width = w.window_width;
        // Switched off here even if the game's file or the user's settings turned it on.
        rs.movies.auto_skip = 0;
        rs.loads.turbo_loads = 0;
        // A key the working copy lacks returns to its default, not to the value of the user's
        // fill. These numbers repeat the defaults in HotkeySettings and have to change with them.
        rs.hotkeys.pad_rewind = w.has_rewind_pad ? w.rewind_pad : 1272;
        rs.hotkeys.pad_save_state_menu = w.has_save_state_menu_pad ? w.save_state_menu_pad : 2040;
        rs.hotkeys.pad_fast_forward = w.has_fast_forward_pad ? w.fast_forward_pad : 1528;
        rs.hotkeys.pad_fast_forward_toggle = w.has_fast_forward_toggle_pad ? w.fast_forward_toggle_pad : 0;
        rs.present.fast_forward_speed = fast_forward_speed_from(w.fast_forward_speed);
        rs.present.fast_forward_toggles = w.fast_forward_toggle ? 1 : 0;
    });
}

// Zero passes because it means no key. The other accepted codes are 1 to 26, 100 to 111 and
// anything above 1000, so 1272 passes as 1000 plus the mask 272. Exactly 1000 would be a chord of
// no buttons and gives the fallback, as do negative codes.
int32_t validated_hotkey_code(int32_t code, int32_t fallback) {
    if (code == 0) return 0;
    if ((code >= 1 && code <= 26) || (code >= 100 && code <= 111) || code > 1000) return code;
    return fallback;
}

double fast_forward_speed_from(double value) {
    // Tested before the clamp: comparisons with NaN are false, so it would pass through both
    // limits unchanged.
    if (!std::isfinite(value)) return 4.0;
    // Clamping first keeps the rounded result within 1 to 5 as well: 7 becomes 5.0.
    const double c = value < 1.0 ? 1.0 : (value > 5.0 ? 5.0 : value);
    // Rounds to the nearest tenth: 2.36 becomes 23.6, then 24.1, is floored to 24 and returns 2.4.
    return std::floor(c * 10.0 + 0.5) / 10.0;
}

}  // namespace Kelvane
