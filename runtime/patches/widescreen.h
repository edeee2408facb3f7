// Widescreen layer: the services the GPU core and the DMA linked-list walk call.
// With widescreen off (mode 0) every transform leaves its input unchanged and
// every special path reports "not taken".
#pragma once
#include <cstdint>

extern "C" {

// Tag stores searched by ws_hud_anchor_lookup_result_ex / ws_repeat_rect_tag_lookup.
enum {
    WS_TAG_HUD_ANCHOR = 1,
    WS_TAG_BACKGROUND = 2,
    WS_TAG_REVEAL_CLEAR = 3,
    WS_TAG_SCREEN_MASK = 5,
    WS_TAG_REPEAT_RECT = 6,
    WS_TAG_FEEDBACK_RECT = 7,
};

struct WsViewPacket {
    int32_t enabled, shift, pad_left, pad_right;
};

struct WsScreenTag {
    int32_t anchor_x;
    int32_t repeat_step;  // > 0: drawn as a row of copies
    int32_t tile_w;       // 0: the rectangle's own width
};

struct WsFeedbackSpan {
    int32_t dst_x, src_x, width;
};

extern int32_t ws_mode;  // 0 off, 1 projection scale, 2 native wide
extern int32_t ws_xnum, ws_xden;
extern int32_t ws_hud_sprt;
extern int32_t ws_shared_ui_copy;  // -1 outside a doubled dispatch
extern uint32_t g_bg2d_host_size;
extern uint32_t g_bg2d_host_generation;
extern uint32_t ws_nw_left_hud_packet_lo, ws_nw_left_hud_packet_hi;
// Extra width native widescreen adds to the current frame (0 when not engaged),
// and the netplay local viewport (width 0 when inactive).
int32_t ws_nw_extra(void);
int32_t gpu_ws_netplay_local_viewport_width(void);
int32_t gpu_ws_netplay_local_viewport_base_x(void);

// Per-frame decisions.
int gpu_ws_present_native_43(void);
int ws_native_wide_configured(void);
int ws_clear_reveal_configured(void);
int ws_nw_configured_offset(void);
int draw_area_wide_x_margin(void);
int ws_disp_w(void);
// 1 and the viewport base and width when the split-screen local viewport applies.
int ws_local_viewport_layout(int32_t* base_x, int32_t* width);

// Resets done by a GPU reset.
void ws_reset_frame_state(void);
void ws_reset_tag_stores(void);
void ws_invalidate_movie_frame_cache(void);

// Pre-dispatch bookkeeping.
void ws_note_last_3d(uint32_t frame);
int ws_view_source_active(void);
// View data of this frame or the previous one has a non-zero side value.
int ws_view_sides_recent(void);
void ws_view_packet(WsViewPacket* out);
// Census switch (starts on in the widescreen layer).
int gpu_ws_census_enabled(void);
void gpu_ws_census_set(int on);
// Overhang and backdrop-extent bookkeeping of a drawing command.
void ws_predispatch_draw(uint32_t opcode, const uint32_t* words, int count, uint32_t source_addr);
// 1 when the command is a shared split-screen UI item to be dispatched twice.
int ws_split_shared_ui_twice(uint32_t opcode, uint32_t source_addr);

// Classification of the current command.
int ws_bg2d_host_packet(uint32_t source_addr);
int ws_tagged_world_primitive(void);
int psx_ws_prim_is_tagged(void);
int ws_explicit_hud_anchor_ex(void);
int ws_tagged_anchor(int32_t* anchor_x);
int ws_screen_tag(WsScreenTag* out);
int ws_hud_anchor_lookup_result_ex(int store, uint32_t source_addr, uint32_t word_count, uint32_t frame);
int32_t ws_repeat_rect_tag_lookup(int store, uint32_t phys_addr, uint32_t word_count, uint32_t frame);

// Vertex and rectangle transforms.
int native_wide_projective_draw(uint32_t opcode, const uint32_t* words, uint32_t source_addr);
void ws_auto_ui_transform_part(int32_t* xs, int32_t* ys, int n);
void ws_auto_ui_transform_quad(int32_t* xs, int32_t* ys);
int ws_auto_ui_transform_rect(int32_t* x, int32_t* y, int32_t* w, int32_t* h);
void ws_nw_hud_shift_vertices(int32_t* xs, int n);
int32_t ws_nw_hud_shift(int32_t x, int32_t w);
int ws_nw_radial_mask_transform(int32_t* xs, int32_t* ys);
int ws_screen_transform_quad(int32_t* xs);
int ws_nw_backdrop_stretch_quad(int32_t* xs, int32_t* ys);
int ws_axis_aligned_quad(const int32_t* xs, const int32_t* ys, int32_t* x, int32_t* y, int32_t* w, int32_t* h);
int ws_expand_fullscreen_rect(int32_t* x, int32_t* y, int32_t* w, int32_t* h);
// Negative: drop the sprite.
int ws_sprt_fixed_transform(int32_t* x, int32_t* w, int32_t nominal_w);
int ws_feedback_rect_spans(int32_t x, int32_t w, int32_t ux, int32_t left, int32_t width, int32_t margin,
                           WsFeedbackSpan* spans);
void ws_nw_sync_target(void);

// Linked-list bracket and ordering-table rank (the DMA walker calls these).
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
// Precise NCLIP configured with a positive horizontal margin.
int gpu_ws_precise_nclip_enabled(void);
// Backdrop class of the primitive being drawn (0 none).
int psx_ws_prim_in_backdrop(void);
extern int g_ws_bd_stretch_on;
extern int g_ws_bd_stretch_pct;
}
