// Widescreen guest-code sites: the setters the game configuration fills once at
// start-up, the record-list evaluators, the cone and backdrop diagnostics. The
// per-instruction lookups the interpreter asks are declared in widescreen.h.
#pragma once
#include <cstdint>

#include "runtime/patches/widescreen.h"

extern "C" {

// Sorted address lists (at most 256 each; more are reported and dropped).
void gpu_ws_set_cull_guard_pixels(int32_t pixels);
void gpu_ws_set_activation_guard_pixels(int32_t pixels);
int32_t gpu_ws_set_cull_screen_x_sites(const uint32_t* addrs, int32_t count);
void gpu_ws_set_explicit_cull_sites(const uint32_t* bias, int32_t bias_count, const uint32_t* slti, int32_t slti_count,
                                    const uint32_t* range, int32_t range_count);
void gpu_ws_set_bias_lower_cull_sites(const uint32_t* addrs, int32_t count);
void gpu_ws_set_slti_lower_cull_sites(const uint32_t* addrs, int32_t count);
void gpu_ws_set_negsub_cull_sites(const uint32_t* addrs, int32_t count);
void gpu_ws_set_vxrange_cull_sites(const uint32_t* addrs, int32_t count);
void gpu_ws_set_depth_cull_sites(const uint32_t* addrs, int32_t count);
void gpu_ws_set_plane_nx_sites(const uint32_t* addrs, int32_t count);
void gpu_ws_set_xclip_load_sites(const uint32_t* addrs, int32_t count);
void gpu_ws_set_branch_cull_sites(const uint32_t* bltz, int32_t bltz_count, const uint32_t* bgez, int32_t bgez_count,
                                  const uint32_t* keep, int32_t keep_count);
uint32_t gpu_ws_set_clip_edge_x_load_sites(const uint32_t* addrs, int32_t count, uint32_t width);

// Record lists, searched in the order given.
void gpu_ws_set_local_viewport_width_sites(const uint32_t* addrs, int32_t count);
void gpu_ws_set_signed_x_bound_sites(const uint32_t* addrs, const uint32_t* words, int32_t count);
void gpu_ws_set_masked_reject_sites(const uint32_t* addrs, const uint32_t* words, const uint32_t* masks,
                                    uint32_t count);
void gpu_ws_set_packed_x_sites(const uint32_t* addrs, const uint32_t* words, int32_t count);
void gpu_ws_set_cull_keep_sites(const uint32_t* addrs, const uint32_t* words, const uint32_t* results, int32_t count);
void gpu_ws_set_cull_scale_sites(const uint32_t* addrs, const uint32_t* words, const uint32_t* operand_flags,
                                 const uint32_t* half_extents, int32_t count);
void gpu_ws_set_angle_sites(const uint32_t* addrs, const uint32_t* words, int32_t count);
void gpu_ws_set_sxy_cull_sites(const uint32_t* kinds, const uint32_t* fold_addrs, const uint32_t* fold_words,
                               const uint32_t* vertex_regs, const uint32_t* consumer_addrs,
                               const uint32_t* consumer_words, int32_t count);
void gpu_ws_set_aspect_cone(const uint32_t* addrs, const uint32_t* words, const uint32_t* cosines,
                            const uint32_t* object_regs, const uint32_t* x_regs, const uint32_t* z_regs,
                            const uint32_t* y_regs, const uint32_t* queue_guards, int32_t count, uint32_t forward_addr,
                            const int32_t* forward_offsets, int32_t object_type_offset, int32_t hysteresis_pixels,
                            int32_t queue_reserve, const uint32_t* queue_count_addrs,
                            const uint32_t* queue_capacities, const uint32_t* queue_type_masks);
void gpu_ws_set_cull_imms(const uint32_t* widths, int32_t width_count, const uint32_t* heights, int32_t height_count);
void gpu_ws_set_auto_hooks(int32_t auto_cull, int32_t auto_backdrop);
void gpu_ws_set_local_view_only(int32_t flag);
void gpu_ws_set_local_view_scope(int32_t flag);
void psx_mod_set_native_wide_nclip_zero_sites(const uint32_t* addrs, const uint32_t* words, uint32_t count);
void psx_mod_set_native_wide_nclip_sites(const uint32_t* addrs, const uint32_t* words, uint32_t count);
void psx_mod_set_native_wide_nclip_previous_site(uint32_t addr, uint32_t word);

int32_t gpu_ws_local_view_only(void);
uint64_t gpu_ws_native_wide_nclip_rescues(void);

// Value operations (native shards call these with constants of their own).
int32_t psx_ws_x_margin_320(void);
int32_t psx_ws_cull_scale(int32_t v, uint32_t half);
int32_t psx_ws_cull_keep_result(uint32_t status, int32_t forced);
int32_t psx_ws_masked_reject(int32_t value, uint32_t mask);
uint32_t psx_ws_angle_widen(uint32_t angle);
int32_t psx_ws_widen_angle_q12(int32_t angle, int32_t margin);
int32_t psx_ws_aspect_cone_result(uint32_t addr, uint32_t status, uint32_t object, int32_t x, int32_t z, int32_t y);
int32_t psx_ws_aspect_cone_contains(double px, double pz, double py, double fx, double fz, double fy, int32_t cosine,
                                    int32_t margin);

// Per-site aspect-cone counters, in the record's order: calls, 4:3 identity,
// vanilla keep, visible keep, guard keep, hysteresis keep, outside reject,
// queue reject. 0 when the index is past the table.
int32_t gpu_ws_get_aspect_cone_site_debug(int32_t index, uint32_t* addr, uint64_t counters[8]);
// Totals and queue high-water marks of the cone; the angle statistics.
void gpu_ws_aspect_cone_totals(uint64_t counters[8], uint32_t highwater[3]);
void gpu_ws_angle_stats(uint64_t* calls, uint64_t* identity, uint32_t* max_vanilla, uint32_t* max_widened);

// Backdrop sites, values and the evaluation ring.
void psx_ws_set_backdrop_sites(const uint32_t* addrs, int32_t count);
void gpu_ws_set_adaptive_backdrop_preload(int32_t on);
int32_t psx_ws_backdrop_ring_json(char* buf, int32_t size);
int32_t ws_disp_x(void);
extern int32_t g_ws_bd_margin;

// Run-time state (cone latch, counters, backdrop ring) back to power-on.
void gpu_ws_sites_power_on_reset(void);
// Every site list, switch and setting back to empty and off.
void gpu_ws_sites_settings_reset_for_test(void);
}
