// The start-up fill of the run's settings from the configuration files.
#include "runtime/config/run_settings_fill.h"

#include <string>

#include "runtime/config/run_settings.h"

namespace Kelvane {

namespace {

int32_t viewport_aspect(const std::string& a) {
    if (a == "16:9") return 1;
    if (a == "21:9") return 2;
    if (a == "adaptive") return 3;
    if (a == "fixed") return 4;
    return 0;
}

}  // namespace

void run_settings_fill_game(const GameConfig& gc) {
    const RuntimeConfig& rt = gc.runtime;
    run_settings_change(0, [&](RunSettings& rs) {
        rs.pads.offline_count = 1;
        rs.netplay.disc_expect = {gc.require_cue, gc.required_tracks, gc.has_required_leadout_lba,
                                  uint32_t(gc.required_leadout_lba), gc.required_disc_fp};
        rs.netplay.local_viewport = gc.local_viewport == "vertical_split" ? 1 : 0;
        rs.netplay.local_viewport_aspect = viewport_aspect(gc.local_viewport_aspect);
        rs.netplay.local_viewport_projection = gc.local_viewport_renderer == "projection" ? 1 : 0;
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
        rs.video.dynamic_resolution = (rt.internal_resolution == -2 || rt.dynamic_resolution) ? 1 : 0;
        rs.video.title_resolution = {rt.internal_resolution, rs.video.dynamic_resolution};
        rs.video.dynamic_resolution_min = rt.dynamic_resolution_min;
        if (rt.window_width > 0) rs.video.window_width = rt.window_width;
        rs.video.antialiasing = rt.antialiasing ? 1 : 0;
        rs.video.post_antialiasing = rt.antialiasing_mode;
        rs.video.bloom = rt.bloom;
        rs.video.post_shader = rt.post_shader.string();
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
        if (rt.fmv_skip_end_total != 0) rs.movies.skip_end_total = rt.fmv_skip_end_total;
        rs.movies.skip_no_xa = rt.fmv_skip_no_xa ? 1 : 0;
        rs.movies.skip_no_xa_hold = rt.fmv_skip_no_xa_hold;
        rs.audio.spu_hq = rt.spu_hq;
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

}  // namespace Kelvane
