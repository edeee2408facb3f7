// Front-end globals the game configuration sets at start-up and the user
// settings may change after it; the renderer, presenter, launcher bridge and
// menu read them later.
#pragma once
#include <cstdint>
#include <filesystem>
#include <string>

#include "frontend/present/present_cadence.h"
#include "frontend/present/present_netplay.h"
#include "frontend/present/present_vblank.h"
#include "render/gl/present/present_compose.h"
#include "runtime/cdrom/identify/disc_identify.h"

namespace Kelvane {

// The internal resolution and dynamic-resolution switch the title asked for.
struct TitleResolution {
    int32_t internal_res = 0;
    int32_t dynres = 0;
    bool operator==(const TitleResolution&) const = default;
};
// The title's own display defaults, for the menu's "restore title look".
struct TitleLook {
    int32_t crt_filter = 0;
    int32_t scanlines = 0;
    int32_t scanline_strength_pct = 50;
    int32_t antialiasing = 1;
    int32_t texture_filtering = 0;
    int32_t fmv_filter = 0;
    int32_t spu_hq = 0;
    bool operator==(const TitleLook&) const = default;
};

// Every global below back to its load-time value (the program starts so).
void apply_globals_load_time();

}  // namespace Kelvane

extern int g_offline_pad_count;
extern Kelvane::NetplayDiscExpect g_netplay_disc_expect;
extern int g_netplay_local_viewport_aspect;  // 1 16:9, 2 21:9, 3 adaptive, 4 fixed
extern int g_netplay_content_negotiation;
extern bool g_turbo_audio_sink_config_enabled;
extern int g_turbo_audio_sink_enabled;
extern int g_title_scale;
extern int g_video_internal_res;  // -2 dynamic
extern int g_video_ref_lines;
extern int g_video_match_max_lines;
extern int g_video_ss_disable_at_lines;
extern int g_video_dynres;
extern Kelvane::TitleResolution g_title_resolution;
extern int g_video_dynres_min;
extern int g_video_win_w;
extern int g_video_post_aa;
extern float g_video_bloom;
extern std::string g_video_post_shader;
extern int g_video_ss_milli, g_title_ss_milli;
extern int g_video_texfilter;
extern int g_video_geometry_correction;
extern int g_video_perspective_texturing;
extern int g_video_pgxp_cpu_mode;
extern float g_video_pgxp_tolerance;
extern int g_video_pgxp_tolerance_set;
extern int g_video_pgxp_position_fallback;
extern int g_video_pgxp_position_fallback_set;
extern int g_video_pgxp_preserve_projection;
extern int g_video_pgxp_mod_only;
extern int g_video_pgxp_depth_buffer;
extern int g_video_fmv_chroma;
extern int g_video_texture_lod;
extern int g_video_aniso;
extern int g_video_accurate_blending;
extern int g_video_dithering;
extern int g_video_pgxp_color_correction;
extern int g_video_pgxp_seam;
extern float g_video_pgxp_depth_threshold;
extern int g_video_screen;
extern int g_video_scanlines;
extern float g_video_scanline_strength;
extern bool g_offer_render_pipeline;
extern bool g_launcher_quick_controls;
extern uint32_t g_fmv_skip_total_table, g_fmv_skip_movie_id;
extern uint16_t g_fmv_skip_end_total;
extern int g_fmv_skip_no_xa, g_fmv_skip_no_xa_hold;
extern bool g_audio_spu_hq;
extern Kelvane::TitleLook g_title_look;
extern int g_auto_skip_fmv;
extern int g_title_direct_shortcut, g_title_direct_button;
// Pad hot-key chords: 0 none, 1000 + a mask of gamepad buttons, or a code.
extern int g_hotkey_pad_rewind, g_hotkey_pad_save_state_menu, g_hotkey_pad_fast_forward,
    g_hotkey_pad_fast_forward_toggle;
// Set by the user settings.
extern int g_fullscreen;
extern int g_turbo_loads_enabled;
extern std::string g_lnch_lobby_url;
extern std::filesystem::path g_lnch_settings_path;
extern std::filesystem::path g_overlay_settings_path;
