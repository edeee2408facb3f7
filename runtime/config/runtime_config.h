// The runtime options block of game.toml: one flat record with a fixed default
// for every field, and its reader. A `*_set` flag tells a title's explicit
// choice apart from the default; a flagged field keeps its default while the
// flag is false.
#pragma once
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "runtime/config/toml_reader.h"

namespace Kelvane {

struct RuntimeConfig {
    struct LanguageOption {
        std::string code;  // never empty
        std::string label;
        bool operator==(const LanguageOption&) const = default;
    };
    struct WarmCdRoute {
        int32_t arm_lba = 0;                 // 0..0x7FFFFFFF
        std::vector<int32_t> lbas;           // 1..64 sectors, file order
        int32_t instant_max_per_frame = 32;  // 1..4096
        bool operator==(const WarmCdRoute&) const = default;
    };
    struct GuestCycleScaleGatePred {
        uint32_t addr = 0;
        uint32_t size = 4;
        uint32_t mask = 0xFFFFFFFFu;
        uint32_t value = 0;
        bool operator==(const GuestCycleScaleGatePred&) const = default;
    };

    bool debug_port_set = false;
    uint16_t debug_port = 0;
    std::string language = "en";
    std::vector<LanguageOption> languages;
    bool window_title_set = false;
    std::string window_title;
    bool controller_set = false;
    std::string controller;
    bool memcard_dir_set = false;
    std::filesystem::path memcard_dir;
    bool disc_speed_set = false;
    std::string disc_speed;
    bool instant_max_per_frame_set = false;
    int32_t instant_max_per_frame = 0;
    std::vector<WarmCdRoute> warm_cd_routes;
    bool fast_boot = false;
    bool openbios = true;
    bool bios_hle = true;
    bool bios_hle_keep_intro = false;
    bool hide_hidden_mod_features = false;
    bool hle_scheduler = true;
    bool overlay_cache = false;
    bool overlay_capture_history = false;
    std::string overlay_capture_persist_dir;
    bool turbo_loads = false;
    bool turbo_loads_set = false;
    bool offer_turbo_loads = false;
    bool offer_turbo_loads_set = false;
    bool turbo_audio_sink = false;
    bool idle_skip = false;
    bool idle_skip_store_counters = false;
    std::vector<uint32_t> idle_skip_store_counter_sites;
    // The two compile commands are free text that the overlay worker runs
    // later: as an argument vector, or, when the title wrote a command line,
    // through /bin/sh -c with no path substituted into it. The flags mean
    // "non-empty".
    bool overlay_autocompile_cmd_set = false;
    std::string overlay_autocompile_cmd;
    bool overlay_autocompile_cmd_tcc_set = false;
    std::string overlay_autocompile_cmd_tcc;
    std::string overlay_backend;
    bool overlay_region_floor_set = false;
    uint32_t overlay_region_floor = 0;
    std::vector<uint32_t> overlay_native_block;
    bool mirradel_timing_set = false;
    std::string mirradel_mode = "stock";
    int32_t mirradel_extra_early = 0;
    int32_t mirradel_extra_late = 0;
    int32_t supersampling = 1;
    int32_t depth24_trailing_margin = 8;
    int32_t internal_resolution = 0;
    bool dynamic_resolution = false;
    int32_t dynamic_resolution_min = 720;
    int32_t resolution_reference_lines = 240;
    int32_t match_display_max_lines = 0;
    int32_t supersample_disable_at_lines = 0;
    int32_t window_width = 0;
    bool antialiasing = true;
    int32_t antialiasing_mode = 0;
    float bloom = 0.0f;
    std::filesystem::path post_shader;
    int32_t supersample_milli = 1000;
    int32_t texture_filtering = 0;
    int32_t fmv_filter = 0;
    int32_t renderer = 1;
    bool geometry_correction = false;
    bool perspective_texturing = false;
    bool pgxp_cpu_mode = false;
    double pgxp_tolerance = 0.5;
    bool pgxp_tolerance_set = false;
    bool pgxp_position_fallback = true;
    bool pgxp_position_fallback_set = false;
    bool pgxp_preserve_projection = false;
    bool pgxp_depth_buffer = false;
    bool fmv_chroma_smoothing = false;
    int32_t texture_lod = 0;
    int32_t anisotropic_filtering = 1;
    bool accurate_blending = true;
    int32_t dithering = 1;
    bool pgxp_color_correction = false;
    int32_t pgxp_seam = 0;
    double pgxp_depth_threshold = 4096.0;
    bool pgxp_mod_only = false;
    bool offer_vulkan = false;
    bool offer_render_pipeline = true;
    bool launcher_quick_controls = false;
    bool texture_window_batching = false;
    bool render_thread = false;
    bool frame_generation = false;
    int32_t frame_generation_method = 0;
    int32_t guest_cycle_scale = 1;
    bool guest_cycle_scale_gated = false;
    bool guest_cycle_scale_batch = false;
    std::vector<GuestCycleScaleGatePred> guest_cycle_scale_gate;
    bool present_thread = false;
    bool low_latency_input = true;
    int32_t vsync = 1;
    bool frame_interpolation = false;
    int32_t frame_interpolation_fps = 0;
    bool offer_frame_interpolation = true;
    int32_t crt_filter = 0;
    bool scanlines = false;
    double scanline_strength = 0.5;
    bool auto_skip_fmv = false;
    bool offer_skip_fmv = true;
    int32_t fmv_skip_total_table = 0;
    int32_t fmv_skip_movie_id = 0;
    int32_t fmv_skip_end_total = 0;
    bool fmv_skip_no_xa = false;
    int32_t fmv_skip_no_xa_hold = 4;
    int32_t aspect_num = 4;
    int32_t aspect_den = 3;
    int32_t buffer_ms = 180;
    bool spu_hq = false;
    bool controller_modes_set = false;
    int32_t p1_mode = 1;  // 1 analog, 2 digital
    int32_t p2_mode = 1;
    bool p1_device_set = false;  // "non-empty"
    bool p2_device_set = false;
    std::string p1_device;
    std::string p2_device;
    bool lock_mode = false;
    bool lock_device = false;
    bool deadzone_set = false;
    int32_t deadzone = 0;
    bool multitap_port_set = false;
    int32_t multitap_port = 1;
    std::string direct_shortcut;
    std::string direct_shortcut_button;
    bool experimental_jogcon_force_feedback = false;
    bool experimental_jogcon_force_feedback_invert = false;
    bool multitap_analog_set = false;
    bool multitap_analog = true;
    bool multitap_set = false;
    bool multitap = true;
    bool legacy_pad_config = false;
    bool anti_deadzone_set = false;
    int32_t anti_deadzone = 0;

    bool operator==(const RuntimeConfig&) const = default;
};

// Reads [localization], [runtime], [mirradel_timing], [timing], [video],
// [launcher], [audio] and [controller] of a parsed game.toml, in that order.
// Relative paths resolve against `project_root`. Throws std::runtime_error
// with a "[table] key ..." message on a bad value, or the TOML reader's own
// error on a wrong type; nothing partial is returned.
RuntimeConfig parse_runtime_block(const TomlValue& root, const std::filesystem::path& project_root);

}  // namespace Kelvane
