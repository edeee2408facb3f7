/*
 * Defines the front-end globals without initializers and gives their starting values in one
 * function, which also resets a number of globals declared by the included headers. A constant at
 * the end of the file calls that function during dynamic initialization, after the strings, paths
 * and structs defined above it have been constructed. That order matters, because the function
 * clears and assigns those objects. A later call puts the same values back, so a new global needs
 * both a definition here and an assignment in the function.
 */
#include "frontend/apply_globals.h"

int g_offline_pad_count;
KelvaneV4::NetplayDiscExpect g_netplay_disc_expect;
int g_netplay_local_viewport_aspect;
int g_netplay_content_negotiation;
bool g_turbo_audio_sink_config_enabled;
int g_turbo_audio_sink_enabled;
int g_title_scale;
int g_video_internal_res;
int g_video_ref_lines;
int g_video_match_max_lines;
int g_video_ss_disable_at_lines;
int g_video_dynres;
Kelvane::TitleResolution g_title_resolution;
int g_video_dynres_min;
int g_video_win_w;
int g_video_post_aa;
float g_video_bloom;
std::string g_video_post_shader;
int g_video_ss_milli, g_title_ss_milli;
int g_video_texfilter;
int g_video_geometry_correction;
int g_video_perspective_texturing;
int g_video_pgxp_cpu_mode;
float g_video_pgxp_tolerance;
// Kept apart from the tolerance itself, so a tolerance left at 0.5 can be told from one that was
// set to 0.5.
int g_video_pgxp_tolerance_set;
int g_video_pgxp_position_fallback;
int g_video_pgxp_position_fallback_set;
int g_video_pgxp_preserve_projection;
int g_video_pgxp_mod_only;
int g_video_pgxp_depth_buffer;
int g_video_fmv_chroma;
int g_video_texture_lod;
int g_video_aniso;
int g_video_accurate_blending;
int g_video_dithering;
int g_video_pgxp_color_correction;
int g_video_pgxp_seam;
float g_video_pgxp_depth_threshold;
int g_video_screen;
int g_video_scanlines;
float g_video_scanline_strength;
bool g_offer_render_pipeline;
bool g_launcher_quick_controls;
uint32_t g_fmv_skip_total_table, g_fmv_skip_movie_id;
uint16_t g_fmv_skip_end_total;
int g_fmv_skip_no_xa, g_fmv_skip_no_xa_hold;
bool g_audio_spu_hq;
Kelvane::TitleLook g_title_look;
int g_auto_skip_fmv;
int g_title_direct_shortcut, g_title_direct_button;
int g_hotkey_pad_rewind, g_hotkey_pad_save_state_menu, g_hotkey_pad_fast_forward, g_hotkey_pad_fast_forward_toggle;
int g_fullscreen;
int g_turbo_loads_enabled;
std::string g_lnch_lobby_url;
std::filesystem::path g_lnch_settings_path;
std::filesystem::path g_overlay_settings_path;

namespace Kelvane {

// One list of load-time values, used at program start and by tests.
void apply_globals_load_time() {
    // These are plain overwrites, so a call made after the configuration or the user settings were
    // applied discards what they stored here.
    g_offline_pad_count = 0;
    g_netplay_disc_expect = {};
    g_netplay_local_viewport = 0;
    g_netplay_local_viewport_aspect = 0;
    g_netplay_local_viewport_projection = 0;
    g_netplay_content_negotiation = 0;
    g_turbo_audio_sink_config_enabled = false;
    g_turbo_audio_sink_enabled = 0;
    g_video_scale = g_title_scale = 1;
    g_video_depth24_trailing_margin = 8;
    g_video_internal_res = 0;
    g_video_ref_lines = 240;
    g_video_match_max_lines = 0;
    g_video_ss_disable_at_lines = 0;
    g_video_dynres = 0;
    // Empty braces take the struct's member initializers, here 0 and 0, which agree with
    // g_video_internal_res and g_video_dynres above.
    g_title_resolution = {};
    g_video_dynres_min = 720;
    g_video_win_w = 0;
    g_video_aa = 1;
    g_video_post_aa = 0;
    g_video_bloom = 0.0f;
    g_video_post_shader.clear();
    g_video_ss_milli = g_title_ss_milli = 1000;
    g_video_texfilter = 0;
    g_video_fmv_filter = 0;
    g_video_geometry_correction = 0;
    g_video_perspective_texturing = 0;
    g_video_pgxp_cpu_mode = 0;
    g_video_pgxp_tolerance = 0.5f;
    g_video_pgxp_tolerance_set = 0;
    g_video_pgxp_position_fallback = 1;
    g_video_pgxp_position_fallback_set = 0;
    g_video_pgxp_preserve_projection = 0;
    g_video_pgxp_mod_only = 0;
    g_video_pgxp_depth_buffer = 0;
    g_video_fmv_chroma = 0;
    g_video_texture_lod = 0;
    g_video_aniso = 1;
    g_video_accurate_blending = 1;
    g_video_dithering = 1;
    g_video_pgxp_color_correction = 0;
    g_video_pgxp_seam = 0;
    g_video_pgxp_depth_threshold = 4096.0f;
    g_video_renderer = 0;  // software: every host can present it
    g_video_screen = 0;
    g_video_scanlines = 0;
    g_video_scanline_strength = 0.5f;
    // The aspect is held as a numerator and a denominator, so the two have to change together;
    // this pair is 4:3.
    g_video_aspect_num = 4;
    g_video_aspect_den = 3;
    g_fov_scale = 1.0;
    g_low_latency_input = 1;
    g_render_thread = 0;
    g_offer_render_pipeline = true;
    g_launcher_quick_controls = false;
    g_frame_generation = 0;
    g_frame_generation_method = 0;
    g_present_thread = 0;
    g_video_vsync = 1;
    g_frame_interpolation = g_frame_interpolation_fps = 0;
    g_fmv_skip_total_table = g_fmv_skip_movie_id = 0;
    g_fmv_skip_end_total = 3;
    g_fmv_skip_no_xa = 0;
    g_fmv_skip_no_xa_hold = 4;
    g_audio_spu_hq = false;
    // This is not all zeros: the member initializers give a scanline strength of 50 percent and
    // antialiasing 1, matching the 0.5f and the g_video_aa of 1 set above. Change both places
    // together or the title look no longer equals the load-time look.
    g_title_look = {};
    g_auto_skip_fmv = 0;
    // Starts at -1, unlike the hot-keys below, whose value for none is 0.
    g_title_direct_shortcut = g_title_direct_button = -1;
    // As 1000 plus a button mask, 1272 holds the mask 272, which is 256 + 16. The next two are
    // built the same way: 2040 holds 1040 (1024 + 16) and 1528 holds 528 (512 + 16), so the three
    // chords share the button of bit 16.
    g_hotkey_pad_rewind = 1272;
    g_hotkey_pad_save_state_menu = 2040;
    g_hotkey_pad_fast_forward = 1528;
    g_hotkey_pad_fast_forward_toggle = 0;
    g_gl_fbo_present = false;
    g_fullscreen = 0;
    g_fast_forward_preference = 4.0;
    g_fast_forward_toggle_mode = 0;
    g_turbo_loads_enabled = 0;
    g_smooth_60fps = 0;
    g_lnch_lobby_url.clear();
    g_lnch_settings_path.clear();
    g_overlay_settings_path.clear();
}

namespace {
// The globals start at their load-time values before main runs.
[[maybe_unused]] const bool s_load_time_set = (apply_globals_load_time(), true);
}  // namespace

}  // namespace Kelvane
