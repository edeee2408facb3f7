// Services the start-up's configuration step calls whose owners are not built
// yet. Each declaration goes when its owner's header declares it; the
// stand-ins beside this file store nothing.
#pragma once
#include <cstdint>
#include <filesystem>
#include <string>

#include "runtime/patches/site_patches.h"

extern "C" {

// Widescreen configuration globals the front end writes.
extern uint32_t g_ws_anchor_addr;
extern bool g_ws_hud_sprt;
extern bool g_ws_auto_ui_proportional_cfg;
extern int g_ws_native_wide;

// Widescreen setters (switches as 0/1; every list is uint32 values and an
// int32 count unless said).
void gpu_ws_set_local_viewport_width_sites(const uint32_t* addrs, int32_t count);
void gpu_ws_set_nw_hud_corners(int32_t flag);
void gpu_ws_set_nw_left_hud_packet_range(uint32_t lo, uint32_t hi);
void gpu_ws_set_nw_backdrop(int32_t flag);
void gpu_ws_set_nw_flat_backdrop(int32_t flag);
void gpu_ws_set_nw_phase_backdrop(int32_t flag);
void gpu_ws_set_nw_textured_edges(int32_t flag, int32_t percent);
void gpu_ws_set_signed_x_bound_sites(const uint32_t* addrs, const uint32_t* words, int32_t count);
void gpu_ws_set_cull_guard_pixels(int32_t pixels);
void gpu_ws_set_activation_guard_pixels(int32_t pixels);
void gpu_ws_set_explicit_cull_sites(const uint32_t* bias, int32_t bias_n, const uint32_t* slti, int32_t slti_n,
                                    const uint32_t* range, int32_t range_n);
void gpu_ws_set_slti_lower_cull_sites(const uint32_t* addrs, int32_t count);
void gpu_ws_set_bias_lower_cull_sites(const uint32_t* addrs, int32_t count);
void gpu_ws_set_negsub_cull_sites(const uint32_t* addrs, int32_t count);
void gpu_ws_set_vxrange_cull_sites(const uint32_t* addrs, int32_t count);
void gpu_ws_set_depth_cull_sites(const uint32_t* addrs, int32_t count);
void gpu_ws_set_plane_nx_sites(const uint32_t* addrs, int32_t count);
void gpu_ws_set_xclip_load_sites(const uint32_t* addrs, int32_t count);
void gpu_ws_set_branch_cull_sites(const uint32_t* bltz, int32_t bltz_n, const uint32_t* bgez, int32_t bgez_n,
                                  const uint32_t* keep, int32_t keep_n);
int32_t gpu_ws_set_clip_edge_x_load_sites(const uint32_t* addrs, int32_t count, uint32_t width);
void gpu_ws_set_cull_keep_sites(const uint32_t* addrs, const uint32_t* words, const uint32_t* results, int32_t count);
void gpu_ws_set_sxy_cull_sites(const uint32_t* kinds, const uint32_t* fold_addrs, const uint32_t* fold_words,
                               const uint32_t* vertex_regs, const uint32_t* consumer_addrs,
                               const uint32_t* consumer_words, int32_t count);
void gpu_ws_set_packed_x_sites(const uint32_t* addrs, const uint32_t* words, int32_t count);
void gpu_ws_set_masked_reject_sites(const uint32_t* addrs, const uint32_t* words, const uint32_t* masks,
                                    uint32_t count);
void gpu_ws_set_cull_scale_sites(const uint32_t* addrs, const uint32_t* words, const uint32_t* operands,
                                 const uint32_t* half_extents, int32_t count);
void gpu_ws_set_angle_sites(const uint32_t* addrs, const uint32_t* words, int32_t count);
void gpu_ws_set_aspect_cone(const uint32_t* addrs, const uint32_t* words, const uint32_t* cosines,
                            const uint32_t* object_regs, const uint32_t* x_regs, const uint32_t* z_regs,
                            const uint32_t* y_regs, const uint32_t* queue_guards, int32_t count, uint32_t forward_addr,
                            const int32_t* forward_offsets, int32_t object_type_offset, int32_t hysteresis_pixels,
                            int32_t queue_reserve, const uint32_t* queue_count_addrs, const int32_t* queue_capacities,
                            const uint32_t* queue_type_masks);
void gpu_ws_set_auto_hooks(int32_t auto_cull, int32_t auto_backdrop);
int32_t gpu_ws_set_cull_screen_x_sites(const uint32_t* addrs, int32_t count);
void gpu_ws_set_cull_imms(const uint32_t* w_imms, int32_t w_count, const uint32_t* h_imms, int32_t h_count);
void psx_ws_set_backdrop_sites(const uint32_t* addrs, int32_t count);

// The OpenGL renderer's start-up switches.
int gl_renderer_set_wide_fast(int on);
int gl_renderer_set_texture_window_batching(int on);

// Draw-distance clamps and immediate-operand sites.
typedef PsxDrawDistanceClampSite PSXDrawDistanceClampSite;
struct PSXModImmediateSite {
    uint32_t address;
    uint32_t expected;
    int32_t group;
    int32_t value_count;
    uint16_t values[16];
};
void psx_draw_distance_set_clamp_sites(const PSXDrawDistanceClampSite* sites, int32_t count);
void psx_mod_immediate_set_sites(const PSXModImmediateSite* sites, int32_t count);

// The mod runtime's title netplay profile: null while no mod registers one.
struct PSXModNetplayProfile {
    const char* settings_package_id;  // null or empty: names no package
};
const PSXModNetplayProfile* psx_mod_netplay_profile(void);
}

namespace KelvaneV4 {
// Loads the mods under `mods_root` for the game; false with `error` set when
// the mod runtime cannot start (the run goes on without mods).
bool mod_runtime_initialize(const std::filesystem::path& mods_root, const std::string& game_id, uint32_t entry_pc,
                            const std::string& exe_path, std::string& error);
void mod_runtime_set_netplay_content_negotiation(bool on);
void mod_runtime_set_hide_hidden_features(bool on);
}  // namespace KelvaneV4
