// game.toml: the per-game facts of the translated game (its executable, discs,
// code-generation inputs, guest-code patch sites and the runtime options
// block), read once at start-up into one plain record.
#pragma once
#include <cstdint>
#include <filesystem>
#include <string>
#include <unordered_set>
#include <vector>

#include "runtime/config/runtime_config.h"

namespace Kelvane {

struct CodegenPatch {
    std::string id;
    uint32_t address = 0;  // as written, any segment
    uint32_t expected = 0;
    uint32_t replacement = 0;
    std::string note;
};

// Site records keep their guest address exactly as written; `expected` is the
// instruction word that must be found there.
struct WidescreenSignedBoundSite {
    uint32_t address = 0;
    uint32_t expected = 0;
    bool operator==(const WidescreenSignedBoundSite&) const = default;
};
struct WidescreenMaskedRejectSite {
    uint32_t address = 0;
    uint32_t expected = 0;
    uint32_t reject_mask = 0;
    bool operator==(const WidescreenMaskedRejectSite&) const = default;
};
struct WidescreenPackedXSite {
    uint32_t address = 0;
    uint32_t expected = 0;
    bool operator==(const WidescreenPackedXSite&) const = default;
};
struct WidescreenCullKeepSite {
    uint32_t address = 0;
    uint32_t expected = 0;
    int32_t result = 0;  // forced compare result, 0 or 1
    bool operator==(const WidescreenCullKeepSite&) const = default;
};
struct WidescreenCullScaleSite {
    uint32_t address = 0;
    uint32_t expected = 0;
    int32_t operand = 0;  // 0 scales rs, 1 scales rt
    int32_t half_extent = 0;  // 1..1024
    bool operator==(const WidescreenCullScaleSite&) const = default;
};
struct WidescreenAngleSite {
    uint32_t address = 0;
    uint32_t expected = 0;
    bool operator==(const WidescreenAngleSite&) const = default;
};
// A run of ANDs folding the packed screen coordinates of `kind` vertices into
// one register, and the branch that tests the fold against zero.
struct WidescreenSxyCullSite {
    uint32_t kind = 0;  // 3 tri, 4 quad
    std::vector<uint32_t> fold_addresses;  // ascending
    std::vector<uint32_t> fold_expected;
    std::vector<uint32_t> vertex_regs;  // 1..31, distinct
    uint32_t consumer_address = 0;
    uint32_t consumer_expected = 0;
    bool operator==(const WidescreenSxyCullSite&) const = default;
};
struct WidescreenAspectConeSite {
    uint32_t address = 0;
    uint32_t expected = 0;  // SLTI or SLT
    int32_t cosine_threshold = 0;  // 1..1023, units of 1/1024
    int32_t object_reg = 0;
    int32_t x_reg = 0;
    int32_t z_reg = 0;
    int32_t y_reg = 0;
    bool queue_guard = true;
    bool operator==(const WidescreenAspectConeSite&) const = default;
};
struct WidescreenAspectCone {
    std::vector<WidescreenAspectConeSite> sites;
    uint32_t forward_addr = 0;
    int32_t forward_offsets[3] = {0, 2, 4};  // X, Z, Y byte offsets
    int32_t object_type_offset = 0;
    int32_t object_reg = 0;
    int32_t x_reg = 0;
    int32_t z_reg = 0;
    int32_t y_reg = 0;
    int32_t hysteresis_pixels = 0;
    int32_t queue_reserve = 0;
    uint32_t queue_count_addrs[3] = {0, 0, 0};
    int32_t queue_capacities[3] = {0, 0, 0};
    uint32_t queue_type_masks[3] = {0, 0, 0};
    bool operator==(const WidescreenAspectCone&) const = default;
};
struct DrawDistanceClampSite {
    uint32_t address = 0;
    uint32_t expected = 0;  // an ALU instruction reading `reg`
    int32_t reg = 0;        // 1..31
    int32_t max = 0;
    bool operator==(const DrawDistanceClampSite&) const = default;
};
struct ModImmediateSite {
    uint32_t address = 0;
    uint32_t expected = 0;
    int32_t group = 0;  // selector slot 0..63
    std::vector<uint16_t> values;  // 1..15 candidate immediates
    bool operator==(const ModImmediateSite&) const = default;
};

// Every path is absolute. Guest addresses are kept as written.
struct GameConfig {
    std::filesystem::path config_path;
    std::filesystem::path project_root;

    // [game] (or [program])
    std::string name;
    std::string id;
    std::string region;
    int32_t players = 1;
    std::filesystem::path exe_path;
    uint32_t load_address = 0;
    uint32_t entry_pc = 0;
    uint32_t text_size = 0;
    uint32_t stack_base = 0;
    std::vector<std::filesystem::path> discs;
    std::vector<std::string> disc_serials;  // entry i belongs to discs[i]
    bool has_disc_crc = false;
    uint32_t disc_crc = 0;
    std::string disc_sha1;  // lower case

    // [netplay] disc identity
    bool require_cue = false;
    int32_t required_tracks = 0;  // below 1: no requirement
    bool has_required_leadout_lba = false;
    int32_t required_leadout_lba = 0;
    std::string required_disc_fp;               // lower case
    std::vector<std::string> required_disc_fps;  // lower case, entry i belongs to discs[i]
    // [netplay] split-screen
    std::string local_viewport;
    std::string local_viewport_aspect;
    std::string local_viewport_renderer;
    std::vector<uint32_t> local_viewport_width_sites;
    uint32_t local_viewport_state_addr = 0;
    std::vector<uint32_t> local_viewport_state_values;
    bool content_negotiation = false;

    // [codegen]
    std::filesystem::path seeds;
    std::filesystem::path bios_thunks;
    std::filesystem::path bios_config;
    std::filesystem::path out_dir;
    bool strict = true;
    std::string discovery = "whole-image";
    std::string out_stem;
    std::vector<CodegenPatch> patches;

    RuntimeConfig runtime;

    // [widescreen]
    std::vector<uint32_t> sprite_tag_funcs;
    uint32_t sprite_anchor_addr = 0;
    bool hud_sprt_squash = false;
    bool auto_ui_squash = false;
    bool auto_ui_in_place = false;
    bool auto_ui_proportional = false;

    std::vector<uint32_t> data_shard_funcs;
    std::vector<uint32_t> mod_function_entry_funcs;
    std::vector<uint32_t> mod_instruction_sites;
    std::vector<uint32_t> hot_funcs;
    bool load_charge_batch = false;
    std::vector<uint32_t> load_charge_batch_funcs;

    // [load_accel.vsync_query]
    uint32_t vsync_query_func = 0;
    uint32_t vsync_query_counter_addr = 0;
    uint32_t vsync_query_gpustat_ptr_addr = 0;
    uint32_t vsync_query_timer1_ptr_addr = 0;
    uint32_t vsync_query_timer1_cache_addr = 0;
    std::vector<uint32_t> event_horizon_sites;
    std::vector<uint32_t> event_horizon_extra_sites;
    bool event_horizon_any = false;

    // [widescreen.cull]
    std::vector<uint32_t> cull_bias_sites;
    std::vector<uint32_t> cull_bias_lower_sites;
    std::vector<uint32_t> cull_range_sites;
    std::vector<uint32_t> cull_a1_sites;
    std::vector<uint32_t> cull_screen_x_sites;
    std::vector<uint32_t> cull_slti_sites;
    std::vector<uint32_t> cull_slti_lower_sites;
    std::vector<uint32_t> cull_bltz_sites;
    std::vector<uint32_t> cull_negsub_sites;
    std::vector<uint32_t> cull_vxrange_sites;
    std::vector<uint32_t> cull_depth_sites;
    std::vector<uint32_t> cull_plane_nx_sites;
    std::vector<uint32_t> cull_xclip_load_sites;
    std::vector<uint32_t> cull_nclip_keep_sites;
    std::vector<uint32_t> cull_nclip_exact_sites;
    std::vector<uint32_t> cull_branch_keep_sites;
    std::vector<WidescreenCullKeepSite> cull_keep_sites;
    std::vector<WidescreenSxyCullSite> cull_sxy_sites;
    std::vector<WidescreenCullScaleSite> cull_scale_sites;
    std::vector<WidescreenAngleSite> cull_angle_sites;
    WidescreenAspectCone aspect_cone;
    uint32_t cull_guard_pixels = 0;
    uint32_t cull_activation_guard_pixels = 0;
    std::vector<uint32_t> cull_w_imms = {0x140, 0x141};
    std::vector<uint32_t> cull_h_imms = {0xE0, 0xF1};

    // [widescreen.backdrop], [widescreen.dome] and the rest of [widescreen]
    std::vector<uint32_t> backdrop_x_sites;
    std::vector<uint32_t> backdrop_unsquash_funcs;
    std::vector<uint32_t> dome_call_sites;
    bool auto_screen_x = false;
    bool auto_backdrop = false;
    bool full_2d = false;
    bool gte_game_mode = false;
    bool precise_nclip = false;
    uint32_t gameplay_state_addr = 0;
    std::vector<uint32_t> gameplay_state_values;
    bool native_wide = true;
    bool nw_hud_corners = false;
    uint32_t nw_left_hud_packet_lo = 0;
    uint32_t nw_left_hud_packet_hi = 0;
    bool nw_backdrop = false;
    bool clear_reveal = false;
    bool nw_flat_backdrop = false;
    bool nw_phase_backdrop = false;
    bool nw_textured_edges = false;
    int32_t nw_textured_edge_scale = 0;  // percent; 0 none, else 100..400
    bool nw_full_mirror = false;
    std::vector<WidescreenSignedBoundSite> signed_x_bound_sites;
    bool widescreen_offer = true;

    bool offer_vulkan = false;  // [video] offer_vulkan

    bool adaptive_view = false;
    bool offer_ultrawide = false;
    // [widescreen.bg2d]: where the game's 2D background streaming lives.
    uint32_t bg2d_count_site = 0;
    uint32_t bg2d_startcol_site = 0;
    uint32_t bg2d_startx_site = 0;
    uint32_t bg2d_stream_left_site = 0;
    uint32_t bg2d_stream_right_site = 0;
    uint32_t bg2d_bufbase_site = 0;
    uint32_t bg2d_cap_site = 0;
    uint32_t bg2d_layer_base = 0x800971F8u;
    uint32_t bg2d_ring_base = 0x800A21B8u;
    uint32_t bg2d_map_size_addr = 0x800CD338u;
    uint32_t bg2d_layer_stride_addr = 0x8008EC10u;
    uint32_t bg2d_ring_cols = 64;
    uint32_t bg2d_layer_count = 3;
    uint32_t bg2d_layer_struct_stride = 84;
    uint32_t bg2d_init_func = 0;
    uint32_t bg2d_packet_cap = 1000;

    std::vector<uint32_t> cull_bgez_sites;
    std::vector<uint32_t> cull_clip_edge_x_load_sites;
    uint32_t cull_clip_edge_width = 0;  // 0: the front end derives it
    std::vector<WidescreenMaskedRejectSite> cull_masked_reject_sites;

    std::vector<DrawDistanceClampSite> draw_distance_clamps;  // [[draw_distance.clamp]]
    std::vector<ModImmediateSite> mod_immediate_sites;        // [[mod_immediate.sites]]

    std::vector<WidescreenPackedXSite> cull_packed_x_sites;
};

// Reads game.toml at `path` (relative to the current folder or absolute).
// Throws std::runtime_error with a message naming the file; errors of the
// TOML reader and of parse_hex pass through unchanged.
GameConfig load_game_config(const std::filesystem::path& path);

// Whether `word` is an ALU instruction that reads register `reg` (1..31).
bool draw_distance_clamp_reads(uint32_t word, int32_t reg);
// The problem with one immediate-operand site, or "" when it is valid.
std::string mod_immediate_site_error(const ModImmediateSite& site);
// Parses and checks one [[widescreen.cull.sxy]] entry; every accepted address
// (word-aligned, physical) joins `used`, shared by all entries of the array.
// `file` begins every message.
WidescreenSxyCullSite parse_sxy_cull_site(const TomlValue& entry, const std::string& file,
                                          std::unordered_set<uint32_t>& used);
// Names the shard cache folder of the overlay code: it must never drift for
// an unchanged configuration, whatever the order of its tables.
uint32_t overlay_codegen_config_hash(const GameConfig& config);

// Reads a configuration file with the same guards as game.toml: size, UTF-8
// and nesting limits; a syntax error becomes "TOML syntax error in {path}: ...".
TomlDoc parse_config_toml(const std::filesystem::path& path);

}  // namespace Kelvane
