// Widescreen layer until it is built: widescreen is off, every transform is
// the identity and no special path is taken.
#include "runtime/patches/widescreen.h"

// Interpreter sites: widescreen off (margin 0), no sites.
int g_psx_ws_sxy_cull_n = 0;
uint32_t g_psx_ws_config_gen = 0;
int g_ws_bd_from_interp = 0;
uint32_t g_ws_backdrop_lo = 0;
uint32_t g_ws_backdrop_hi = 0;

extern "C" {
int psx_ws_interp_sites_configured(void) { return 0; }
int32_t psx_ws_activation_margin(void) { return 0; }
int psx_ws_is_cull_screen_x_site(uint32_t) { return 0; }
int psx_ws_is_cull_bias_site(uint32_t) { return 0; }
int psx_ws_is_cull_bias_lower_site(uint32_t) { return 0; }
int psx_ws_is_cull_slti_site(uint32_t) { return 0; }
int psx_ws_is_cull_slti_lower_site(uint32_t) { return 0; }
int psx_ws_is_cull_negsub_site(uint32_t) { return 0; }
int psx_ws_is_cull_vxrange_site(uint32_t) { return 0; }
int psx_ws_is_cull_depth_site(uint32_t) { return 0; }
int psx_ws_is_cull_range_site(uint32_t) { return 0; }
int psx_ws_is_cull_plane_nx_site(uint32_t) { return 0; }
int psx_ws_is_cull_xclip_load_site(uint32_t) { return 0; }
int psx_ws_is_cull_bltz_site(uint32_t) { return 0; }
int psx_ws_is_cull_bgez_site(uint32_t) { return 0; }
int psx_ws_is_cull_branch_keep_site(uint32_t) { return 0; }
int psx_ws_is_cull_clip_edge_x_load_site(uint32_t) { return 0; }
int psx_ws_is_local_viewport_width_site(uint32_t) { return 0; }
int psx_ws_is_backdrop_site(uint32_t) { return 0; }
int psx_ws_is_signed_x_bound_site(uint32_t, uint32_t) { return 0; }
int psx_ws_is_cull_w_imm(int32_t) { return 0; }
int psx_ws_auto_cull_on(void) { return 0; }
// Margin 0: the plain comparisons.
int psx_ws_cull_bltz(int32_t v) { return v < 0; }
int psx_ws_cull_bgez(int32_t v) { return v >= 0; }
int psx_ws_cull_bltz_hi(int32_t v) { return v < 0; }
int psx_ws_cull_slti(int32_t v, int32_t imm) { return v < imm; }
int psx_ws_cull_slti_lower(int32_t v, uint32_t word) { return v < int32_t(int16_t(word)); }
int psx_ws_cull_sltiu(int32_t v, int32_t imm) { return uint32_t(int32_t(int16_t(v))) < uint32_t(imm); }
int psx_ws_cull_sltu_band(uint32_t a, uint32_t b) { return a < b; }
int psx_ws_cull_vxrange(int32_t v, uint32_t word) { return int32_t(uint32_t(v) & 0xFFFF) < int32_t(int16_t(word)); }
uint32_t psx_ws_cull_lui_hi(uint32_t word) { return word << 16; }
int32_t psx_ws_screen_x_bound(int32_t imm) { return imm; }
int32_t psx_ws_player_x_bound(int32_t v) { return v; }
int32_t psx_ws_depth_bound(int32_t v) { return v; }
int32_t psx_ws_plane_nx(int32_t v) { return v; }
int32_t psx_ws_xclip_bound(int32_t v) { return v; }
int32_t psx_ws_clip_edge_width(void) { return 0; }
int32_t psx_ws_clip_edge_x(int32_t v, int32_t) { return v; }
int32_t psx_ws_local_viewport_width(int32_t v) { return v; }
uint32_t psx_ws_cull_sxy_and(uint32_t a, uint32_t b) { return a & b; }
int psx_ws_sxy_cull_vertex_reg(uint32_t, uint32_t, PsxWsReadWordFn) { return 0; }
int psx_ws_cull_keep_site(uint32_t, uint32_t, uint32_t, uint32_t*) { return 0; }
int psx_ws_cull_packed_x_site(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t*) { return 0; }
int psx_ws_cull_scale_site(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t*) { return 0; }
int psx_ws_angle_site(uint32_t, uint32_t, uint32_t*) { return 0; }
int psx_ws_aspect_cone_site(const uint32_t*, uint32_t, uint32_t, uint32_t, uint32_t*) { return 0; }
int psx_ws_masked_reject_site(uint32_t, uint32_t, uint32_t, int taken) { return taken; }
int psx_ws_nclip_branch(uint32_t, uint32_t, uint32_t, int taken) { return taken; }
int psx_ws_func_has_screen_cull(const uint32_t*, int) { return 0; }
int psx_ws_cull_bltz_at(const uint32_t*, int, int) { return 0; }
int psx_ws_backdrop_preload(void) { return 0; }
int32_t psx_ws_backdrop_value(int32_t sum, int, int32_t) { return sum; }
void psx_ws_backdrop_ring_note(uint32_t, int, int32_t, int32_t, int32_t, int32_t, int32_t, uint32_t, uint32_t,
                               uint32_t) {}
int32_t psx_ws_backdrop_x(int32_t v) { return v; }
}

// The backdrop stretch switches keep their start values for the software wide target.
int g_ws_bd_stretch_on = 1;
int g_ws_bd_stretch_pct = 0;
