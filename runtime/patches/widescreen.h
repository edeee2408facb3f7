// Widescreen layer: the services the DMA controller's linked-list walk calls.
#pragma once
#include <cstdint>

extern "C" {
// Linked-list bracket and ordering-table rank.
void gpu_ws_begin_linked_list(void);
void gpu_ws_end_linked_list(void);
void gpu_ws_restore_linked_list_rank(int32_t rank);
void gpu_set_gp0_linked_list_node(uint32_t address, uint32_t words);
// UI pre-pass over a list ahead of the DMA, and its validation during the walk.
int gpu_ws_prepass_linked_list(uint32_t address);
void gpu_ws_validate_linked_list_header(uint32_t address, uint32_t header);
void gpu_ws_validate_linked_list_node(uint32_t address, uint32_t words);

// Site predicates and value functions the interpreter applies.
// Bumped whenever sites, margins or switches change, so callers may cache answers.
extern uint32_t g_psx_ws_config_gen;
// Zero only while every site predicate below answers 0, every value function is
// the plain operation and the backdrop preload is off: the interpreter then skips them.
int psx_ws_interp_sites_configured(void);
int32_t psx_ws_x_margin(void);
int32_t psx_ws_activation_margin(void);
int psx_ws_is_cull_screen_x_site(uint32_t pc);
int psx_ws_is_cull_bias_site(uint32_t pc);
int psx_ws_is_cull_bias_lower_site(uint32_t pc);
int psx_ws_is_cull_slti_site(uint32_t pc);
int psx_ws_is_cull_slti_lower_site(uint32_t pc);
int psx_ws_is_cull_negsub_site(uint32_t pc);
int psx_ws_is_cull_vxrange_site(uint32_t pc);
int psx_ws_is_cull_depth_site(uint32_t pc);
int psx_ws_is_cull_range_site(uint32_t pc);
int psx_ws_is_cull_plane_nx_site(uint32_t pc);
int psx_ws_is_cull_xclip_load_site(uint32_t pc);
int psx_ws_is_cull_bltz_site(uint32_t pc);
int psx_ws_is_cull_bgez_site(uint32_t pc);
int psx_ws_is_cull_branch_keep_site(uint32_t pc);
int psx_ws_is_cull_clip_edge_x_load_site(uint32_t pc);
int psx_ws_is_local_viewport_width_site(uint32_t pc);
int psx_ws_is_backdrop_site(uint32_t pc);
int psx_ws_is_signed_x_bound_site(uint32_t pc, uint32_t word);
int psx_ws_is_cull_w_imm(int32_t imm);
int psx_ws_auto_cull_on(void);
int psx_ws_cull_bltz(int32_t v);
int psx_ws_cull_bgez(int32_t v);
int psx_ws_cull_bltz_hi(int32_t v);
int psx_ws_cull_slti(int32_t v, int32_t imm);
int psx_ws_cull_slti_lower(int32_t v, uint32_t word);
int psx_ws_cull_sltiu(int32_t v, int32_t imm);
int psx_ws_cull_sltu_band(uint32_t a, uint32_t b);
int psx_ws_cull_vxrange(int32_t v, uint32_t word);
uint32_t psx_ws_cull_lui_hi(uint32_t word);
int32_t psx_ws_screen_x_bound(int32_t imm);
int32_t psx_ws_player_x_bound(int32_t v);
int32_t psx_ws_depth_bound(int32_t v);
int32_t psx_ws_plane_nx(int32_t v);
int32_t psx_ws_xclip_bound(int32_t v);
int32_t psx_ws_clip_edge_width(void);
int32_t psx_ws_clip_edge_x(int32_t v, int32_t width);
int32_t psx_ws_local_viewport_width(int32_t v);
uint32_t psx_ws_cull_sxy_and(uint32_t a, uint32_t b);
typedef uint32_t (*PsxWsReadWordFn)(uint32_t phys);
int psx_ws_sxy_cull_vertex_reg(uint32_t pc, uint32_t word, PsxWsReadWordFn read_word);
extern int g_psx_ws_sxy_cull_n;
int psx_ws_cull_keep_site(uint32_t pc, uint32_t word, uint32_t computed, uint32_t* out);
int psx_ws_cull_packed_x_site(uint32_t pc, uint32_t word, uint32_t a, uint32_t b, uint32_t* out);
int psx_ws_cull_scale_site(uint32_t pc, uint32_t word, uint32_t a, uint32_t b, uint32_t* out);
int psx_ws_angle_site(uint32_t pc, uint32_t word, uint32_t* out);
int psx_ws_aspect_cone_site(const uint32_t* regs, uint32_t pc, uint32_t word, uint32_t computed, uint32_t* out);
int psx_ws_masked_reject_site(uint32_t pc, uint32_t word, uint32_t rs, int taken);
int psx_ws_nclip_branch(uint32_t pc, uint32_t word, uint32_t rs, int taken);
int psx_ws_func_has_screen_cull(const uint32_t* words, int n);
int psx_ws_cull_bltz_at(const uint32_t* words, int n, int index);
int psx_ws_backdrop_preload(void);
int32_t psx_ws_backdrop_value(int32_t sum, int subtract, int32_t magnitude);
void psx_ws_backdrop_ring_note(uint32_t pc, int kind, int32_t magnitude, int32_t sum, int32_t result, int32_t r23_half,
                               int32_t camera_half, uint32_t byte, uint32_t r20, uint32_t r16);
int32_t psx_ws_backdrop_x(int32_t v);
extern int g_ws_bd_from_interp;
extern uint32_t g_ws_backdrop_lo;
extern uint32_t g_ws_backdrop_hi;
// Projected-vertex notices from the GTE.
void psx_ws_note_gte_project(uint32_t count);
void gpu_ws_note_gte_sxy(int32_t sx, int32_t sy);
}
