// Applying the game configuration to the runtime: the start-up values the
// later phases read, the front-end globals, and the setters of the execution
// core, the devices, the patch layers and the mod runtime, called once in a
// fixed order before the user settings.
#pragma once
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "mods/session/mod_runtime.h"
#include "runtime/config/game_config.h"
#include "runtime/patches/site_patches.h"

namespace Kelvane {

// The configuration's start-up values; the defaults stand when there is no
// game configuration file.
struct GameStartup {
    std::string game_name, game_id, game_region;
    int32_t players = 1;
    bool disc_crc_given = false;
    uint32_t disc_crc = 0;
    std::vector<std::filesystem::path> disc_roster;
    std::filesystem::path selected_disc;
    int32_t selected_disc_number = 1;
    std::filesystem::path writable_dir;
    std::string window_title;  // [runtime] window_title; empty: not given
    std::string language = "en";
    std::vector<Kelvane::RuntimeConfig::LanguageOption> language_options;
    std::string disc_speed;
    int32_t instant_max_per_frame = 0;
    std::vector<Kelvane::RuntimeConfig::WarmCdRoute> warm_cd_routes;
    int32_t p1_mode = 1;  // 1 analog, 2 digital
    int32_t effective_pad_mode = 1;
    std::string p1_device = "keyboard";
    int32_t deadzone_given = -1;
    int32_t deadzone = 3277;
    bool pad_mode_locked = false;
    bool device_locked = false;
    bool multitap = true;
    bool multitap_analog = true;
    bool offer_vulkan = false;
    uint32_t entry_pc = 0;
    uint32_t load_address = 0;
    std::string exe_path;
    bool fast_boot = false;
    bool bios_hle = true;  // the game configuration's default
    bool keep_bios_intro = false;
    bool overlay_cache = false;
    std::filesystem::path project_root;
    std::vector<uint32_t> overlay_native_block;
    uint32_t overlay_config_hash = 0;
    std::string overlay_backend;
    bool autocompile_cmd_given = false;
    std::string autocompile_cmd;
    bool autocompile_cmd_tcc_given = false;
    std::string autocompile_cmd_tcc;
    bool overlay_capture_history = false;
    std::string overlay_capture_dir;
    int32_t audio_buffer_ms = 180;
};

// Environment overrides of the configuration, read once per process.
struct ApplyEnv {
    bool idle_skip_set = false;  // set, even to an empty text
    bool idle_skip = false;      // its first character is "1"
    bool idle_skip_ext_set = false;
    bool idle_skip_ext = false;
    bool gcs_batch_set = false;
    bool gcs_batch = false;
    uint32_t guest_cycle_scale = 0;  // 0: not set or not a whole number above 0
    bool overlay_floor_set = false;
    uint32_t overlay_floor = 0;
    bool force_cpu_present = false;
};
const ApplyEnv& apply_env();

// Every service the step calls, so a test can record the calls in order.
struct ApplyCalls {
    // Game configuration (7.103).
    void (*ws_set_local_viewport_width_sites)(const uint32_t*, int32_t);
    void (*ws_set_local_viewport_native_wide)(int32_t);
    void (*ws_set_local_viewport_state_gate)(uint32_t, const int32_t*, int32_t);
    const PSXModNetplayProfile* (*mod_netplay_profile)(void);
    void (*mod_set_content_negotiation)(bool);
    void (*text_xlate_init)(const char*, const char*);
    void (*idle_skip_set_host_writer)(void (*)(uint32_t, uint32_t));
    void (*idle_skip_set_store_tracker)(int*, uint32_t*, uint32_t*);
    void (*idle_skip_set_store_counter_sites)(const uint32_t*, int);
    const char* (*precise_slice_init_from_env)(void);
    void (*vsync_add_event_horizon_site)(uint32_t);
    void (*vsync_add_extra_event_horizon_site)(uint32_t);
    double (*projection_scale_load_config)(const char*);
    int (*gl_set_texture_window_batching)(int);
    void (*gcs_set_gated)(int);
    void (*gcs_ram_gate_clear)(void);
    void (*gcs_set_ram_reader)(uint32_t (*)(uint32_t, uint32_t));
    int (*gcs_ram_gate_add)(uint32_t, uint32_t, uint32_t, uint32_t);
    void (*gcs_set)(uint32_t);
    uint32_t (*gcs_config)(void);
    int (*button_from_string)(const char*);
    void (*sio_set_multitap_port)(int, int);
    void (*sio_set_multitap_analog)(int);
    void (*sio_set_legacy_cfg)(int);
    void (*mod_set_hide_hidden_features)(bool);
    void (*hle_scheduler_set_default)(int);
    // Site tables (7.104), in their calling order.
    void (*ws_set_auto_ui_squash)(int32_t);
    void (*ws_set_auto_ui_in_place)(int32_t);
    void (*ws_set_auto_ui_proportional)(int32_t);
    void (*ws_set_full_2d)(int32_t);
    void (*ws_bg2d_configure)(uint32_t, uint32_t, uint32_t, uint32_t, int32_t, int32_t, int32_t, int32_t);
    void (*ws_set_gte_game_mode)(int32_t);
    void (*ws_set_precise_nclip)(int32_t);
    void (*ws_set_gameplay_state_gate)(uint32_t, const int32_t*, int32_t);
    void (*ws_set_nw_hud_corners)(int32_t);
    void (*ws_set_nw_left_hud_packet_range)(uint32_t, uint32_t);
    void (*ws_set_nw_backdrop)(int32_t);
    void (*ws_set_nw_flat_backdrop)(int32_t);
    void (*ws_set_nw_phase_backdrop)(int32_t);
    void (*ws_set_nw_textured_edges)(int32_t, int32_t);
    int (*gl_set_wide_fast)(int);
    void (*ws_set_signed_x_bound_sites)(const uint32_t*, const uint32_t*, int32_t);
    void (*ws_set_clear_reveal)(int32_t);
    void (*ws_set_cull_guard_pixels)(int32_t);
    void (*ws_set_activation_guard_pixels)(int32_t);
    void (*ws_set_explicit_cull_sites)(const uint32_t*, int32_t, const uint32_t*, int32_t, const uint32_t*, int32_t);
    void (*ws_set_slti_lower_cull_sites)(const uint32_t*, int32_t);
    void (*ws_set_bias_lower_cull_sites)(const uint32_t*, int32_t);
    void (*ws_set_negsub_cull_sites)(const uint32_t*, int32_t);
    void (*ws_set_vxrange_cull_sites)(const uint32_t*, int32_t);
    void (*ws_set_depth_cull_sites)(const uint32_t*, int32_t);
    void (*ws_set_plane_nx_sites)(const uint32_t*, int32_t);
    void (*ws_set_xclip_load_sites)(const uint32_t*, int32_t);
    void (*ws_set_branch_cull_sites)(const uint32_t*, int32_t, const uint32_t*, int32_t, const uint32_t*, int32_t);
    int32_t (*ws_set_clip_edge_x_load_sites)(const uint32_t*, int32_t, uint32_t);
    void (*ws_set_cull_keep_sites)(const uint32_t*, const uint32_t*, const uint32_t*, int32_t);
    void (*ws_set_sxy_cull_sites)(const uint32_t*, const uint32_t*, const uint32_t*, const uint32_t*,
                                  const uint32_t*, const uint32_t*, int32_t);
    void (*ws_set_packed_x_sites)(const uint32_t*, const uint32_t*, int32_t);
    void (*ws_set_masked_reject_sites)(const uint32_t*, const uint32_t*, const uint32_t*, uint32_t);
    void (*ws_set_cull_scale_sites)(const uint32_t*, const uint32_t*, const uint32_t*, const uint32_t*, int32_t);
    void (*ws_set_angle_sites)(const uint32_t*, const uint32_t*, int32_t);
    void (*draw_distance_set_clamp_sites)(const PSXDrawDistanceClampSite*, int32_t);
    void (*mod_immediate_set_sites)(const PSXModImmediateSite*, int32_t);
    void (*ws_set_aspect_cone)(const uint32_t*, const uint32_t*, const uint32_t*, const uint32_t*, const uint32_t*,
                               const uint32_t*, const uint32_t*, const uint32_t*, int32_t, uint32_t, const int32_t*,
                               int32_t, int32_t, int32_t, const uint32_t*, const int32_t*, const uint32_t*);
    void (*gte_configure_dome_sites)(const uint32_t*, int);
    void (*ws_set_auto_hooks)(int32_t, int32_t);
    int32_t (*ws_set_cull_screen_x_sites)(const uint32_t*, int32_t);
    void (*ws_set_cull_imms)(const uint32_t*, int32_t, const uint32_t*, int32_t);
    void (*ws_set_backdrop_sites)(const uint32_t*, int32_t);
};
// The runtime's own services.
const ApplyCalls& apply_calls_runtime();

// The whole step for a loaded configuration. Throws what building its tables
// throws (an allocation failure).
void apply_game_config(const Kelvane::GameConfig& config, GameStartup& start, const ApplyCalls& calls);
// The widescreen and guest-code site tables and the Vulkan-offered value; the
// middle of apply_game_config.
void apply_site_tables(const Kelvane::GameConfig& config, GameStartup& start, const ApplyCalls& calls);
// After the configuration step, loaded or not: the file picker names the game.
void apply_picker_game_name(const GameStartup& start);

}  // namespace Kelvane
