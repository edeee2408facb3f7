// Widescreen layer until it is built: widescreen is off, every transform is
// the identity and no special path is taken.
#include "runtime/patches/widescreen.h"

// Answers widescreen queries as if the picture had its normal width. Detection calls return 0,
// transforms leave coordinates passed by pointer as they were, and the comparison helpers compute
// the unwidened result from their operands. The setters near the end discard their tables, so
// calling them before or after a query makes no difference to its answer. The global variables
// hold start values that the functions here neither read nor change.
int32_t ws_shared_ui_copy = -1;
uint32_t ws_nw_left_hud_packet_lo = 0, ws_nw_left_hud_packet_hi = 0;

extern "C" {
int draw_area_wide_x_margin(void) { return 0; }
void ws_reset_tag_stores(void) {}
int ws_view_source_active(void) { return 0; }
int ws_view_sides_recent(void) { return 0; }
// The record is cleared in full, so a caller that passes uninitialised storage still reads zeros;
// a null pointer is accepted.
void ws_view_packet(WsViewPacket* out) {
    if (out) *out = WsViewPacket{0, 0, 0, 0};
}
int gpu_ws_census_enabled(void) { return 0; }
void gpu_ws_census_set(int) {}
void ws_predispatch_draw(uint32_t, const uint32_t*, int, uint32_t) {}
int ws_split_shared_ui_twice(uint32_t, uint32_t) { return 0; }
int ws_tagged_world_primitive(void) { return 0; }
int psx_ws_prim_is_tagged(void) { return 0; }
int ws_explicit_hud_anchor_ex(void) { return 0; }
int ws_tagged_anchor(int32_t*) { return 0; }
int ws_screen_tag(WsScreenTag*) { return 0; }
int ws_hud_anchor_lookup_result_ex(int, uint32_t, uint32_t, uint32_t) { return 0; }
int32_t ws_repeat_rect_tag_lookup(int, uint32_t, uint32_t, uint32_t) { return 0; }
int native_wide_projective_draw(uint32_t, const uint32_t*, uint32_t) { return 0; }
// The coordinates are neither read nor written, so the caller goes on with the vertices it passed
// in.
void ws_auto_ui_transform_part(int32_t*, int32_t*, int) {}
void ws_auto_ui_transform_quad(int32_t*, int32_t*) {}
int ws_auto_ui_transform_rect(int32_t*, int32_t*, int32_t*, int32_t*) { return 0; }
void ws_nw_hud_shift_vertices(int32_t*, int) {}
int32_t ws_nw_hud_shift(int32_t, int32_t) { return 0; }
int ws_nw_radial_mask_transform(int32_t*, int32_t*) { return 0; }
int ws_screen_transform_quad(int32_t*) { return 0; }
int ws_nw_backdrop_stretch_quad(int32_t*, int32_t*) { return 0; }
// A zero result comes with the four output integers unwritten, so they hold only what the caller
// put there beforehand.
int ws_axis_aligned_quad(const int32_t*, const int32_t*, int32_t*, int32_t*, int32_t*, int32_t*) { return 0; }
int ws_expand_fullscreen_rect(int32_t*, int32_t*, int32_t*, int32_t*) { return 0; }
int ws_sprt_fixed_transform(int32_t*, int32_t*, int32_t) { return 0; }
// Zero spans are reported and the span buffer is left untouched, so its contents must not be read
// after this call.
int ws_feedback_rect_spans(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, WsFeedbackSpan*) { return 0; }
void gpu_ws_begin_linked_list(void) {}
void gpu_ws_end_linked_list(void) {}
void gpu_ws_restore_linked_list_rank(int32_t) {}
void gpu_set_gp0_linked_list_node(uint32_t, uint32_t) {}
int gpu_ws_prepass_linked_list(uint32_t) { return 0; }
void gpu_ws_validate_linked_list_header(uint32_t, uint32_t) {}
void gpu_ws_validate_linked_list_node(uint32_t, uint32_t) {}
}

// Interpreter sites: widescreen off (margin 0), no sites.
int g_psx_ws_sxy_cull_n = 0;
// None of the setters below advances this counter, so supplying new site tables does not show up
// as a change in it.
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
// Zero counts as non-negative: v = 0 gives 1 here and 0 in the two bltz helpers, and v = -1 gives
// the reverse.
int psx_ws_cull_bgez(int32_t v) { return v >= 0; }
int psx_ws_cull_bltz_hi(int32_t v) { return v < 0; }
int psx_ws_cull_slti(int32_t v, int32_t imm) { return v < imm; }
// The bound is the low half of the instruction word, sign-extended. A word ending in FFF0 means
// -16, so v = -20 gives 1 and v = -16 gives 0.
int psx_ws_cull_slti_lower(int32_t v, uint32_t word) { return v < int32_t(int16_t(word)); }
// The value is cut to its low 16 bits and sign-extended before an unsigned compare, so one test
// covers both ends of a range. With imm = 320, v = 319 passes, while v = -1 becomes 0xFFFFFFFF and
// fails.
int psx_ws_cull_sltiu(int32_t v, int32_t imm) { return uint32_t(int32_t(int16_t(v))) < uint32_t(imm); }
// Both operands are compared unsigned, so a difference that went below zero wraps to a large
// number and falls outside the band.
int psx_ws_cull_sltu_band(uint32_t a, uint32_t b) { return a < b; }
// Here the value is zero-extended but the bound sign-extended. v = -1 becomes 65535 and fails
// against 320; a bound with bit 15 set is negative and no value can be below it.
int psx_ws_cull_vxrange(int32_t v, uint32_t word) { return int32_t(uint32_t(v) & 0xFFFF) < int32_t(int16_t(word)); }
// The shift drops the upper half of the word and leaves the immediate in the top 16 bits:
// 0x3C011234 gives 0x12340000.
uint32_t psx_ws_cull_lui_hi(uint32_t word) { return word << 16; }
// The bound comes back unwidened: an immediate of 320 stays 320. The other bound helpers that take
// a value pass it through in the same way.
int32_t psx_ws_screen_x_bound(int32_t imm) { return imm; }
int32_t psx_ws_player_x_bound(int32_t v) { return v; }
int32_t psx_ws_depth_bound(int32_t v) { return v; }
int32_t psx_ws_plane_nx(int32_t v) { return v; }
int32_t psx_ws_xclip_bound(int32_t v) { return v; }
int32_t psx_ws_clip_edge_width(void) { return 0; }
int32_t psx_ws_clip_edge_x(int32_t v, int32_t) { return v; }
int32_t psx_ws_local_viewport_width(int32_t v) { return v; }
// Plain bitwise AND of two packed coordinates: a sign bit survives only if it is set in both, as
// 0x80000010 and 0x80000020 give 0x80000000.
uint32_t psx_ws_cull_sxy_and(uint32_t a, uint32_t b) { return a & b; }
int psx_ws_sxy_cull_vertex_reg(uint32_t, uint32_t, PsxWsReadWordFn) { return 0; }
// The zero return leaves the output word unwritten, as do the site helpers below that take an
// output pointer. A caller must test the result before using that word.
int psx_ws_cull_keep_site(uint32_t, uint32_t, uint32_t, uint32_t*) { return 0; }
int psx_ws_cull_packed_x_site(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t*) { return 0; }
int psx_ws_cull_scale_site(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t*) { return 0; }
int psx_ws_angle_site(uint32_t, uint32_t, uint32_t*) { return 0; }
int psx_ws_aspect_cone_site(const uint32_t*, uint32_t, uint32_t, uint32_t, uint32_t*) { return 0; }
// The caller's own branch decision is handed back, so the branch goes the way it would without
// this call. Returning a constant 0 here would suppress branches that should be taken.
int psx_ws_masked_reject_site(uint32_t, uint32_t, uint32_t, int taken) { return taken; }
int psx_ws_nclip_branch(uint32_t, uint32_t, uint32_t, int taken) { return taken; }
int psx_ws_func_has_screen_cull(const uint32_t*, int) { return 0; }
int psx_ws_cull_bltz_at(const uint32_t*, int, int) { return 0; }
int psx_ws_backdrop_preload(void) { return 0; }
// The finished sum is returned and the other two arguments are ignored, so the backdrop position
// is not altered.
int32_t psx_ws_backdrop_value(int32_t sum, int, int32_t) { return sum; }
void psx_ws_backdrop_ring_note(uint32_t, int, int32_t, int32_t, int32_t, int32_t, int32_t, uint32_t, uint32_t,
                               uint32_t) {}
int32_t psx_ws_backdrop_x(int32_t v) { return v; }
void gpu_ws_note_gte_sxy(int32_t, int32_t) {}
}

// Precise NCLIP and the backdrop class: widescreen is off, so neither applies.
// The stretch switches keep their start values for the software wide target.
int g_ws_bd_stretch_on = 1;
int g_ws_bd_stretch_pct = 0;
extern "C" {
int psx_ws_prim_in_backdrop(void) { return 0; }
}

// Start-up setters whose widescreen owners are not built: nothing is stored,
// so the layer keeps widescreen off.
#include "runtime/pending/apply_pending.h"

// The queries above return constants or their own arguments, so changing these variables elsewhere
// does not alter those results.
uint32_t g_ws_anchor_addr = 0;
bool g_ws_hud_sprt = false;
bool g_ws_auto_ui_proportional_cfg = false;
int g_ws_native_wide = 0;

extern "C" {
// The table pointers in these setters are neither read nor kept, so the caller may release its
// arrays at once, and null tables or zero counts behave like full ones.
void gpu_ws_set_local_viewport_width_sites(const uint32_t*, int32_t) {}
void gpu_ws_set_nw_hud_corners(int32_t) {}
void gpu_ws_set_nw_left_hud_packet_range(uint32_t, uint32_t) {}
void gpu_ws_set_nw_backdrop(int32_t) {}
void gpu_ws_set_nw_flat_backdrop(int32_t) {}
void gpu_ws_set_nw_phase_backdrop(int32_t) {}
void gpu_ws_set_nw_textured_edges(int32_t, int32_t) {}
void gpu_ws_set_signed_x_bound_sites(const uint32_t*, const uint32_t*, int32_t) {}
void gpu_ws_set_cull_guard_pixels(int32_t) {}
void gpu_ws_set_activation_guard_pixels(int32_t) {}
void gpu_ws_set_explicit_cull_sites(const uint32_t*, int32_t, const uint32_t*, int32_t, const uint32_t*, int32_t) {}
void gpu_ws_set_slti_lower_cull_sites(const uint32_t*, int32_t) {}
void gpu_ws_set_bias_lower_cull_sites(const uint32_t*, int32_t) {}
void gpu_ws_set_negsub_cull_sites(const uint32_t*, int32_t) {}
void gpu_ws_set_vxrange_cull_sites(const uint32_t*, int32_t) {}
void gpu_ws_set_depth_cull_sites(const uint32_t*, int32_t) {}
void gpu_ws_set_plane_nx_sites(const uint32_t*, int32_t) {}
void gpu_ws_set_xclip_load_sites(const uint32_t*, int32_t) {}
void gpu_ws_set_branch_cull_sites(const uint32_t*, int32_t, const uint32_t*, int32_t, const uint32_t*, int32_t) {}
// The sites are dropped, but the width is still resolved for the caller: 0 selects the default of
// 320, while 368 comes back as 368.
int32_t gpu_ws_set_clip_edge_x_load_sites(const uint32_t*, int32_t, uint32_t width) { return width ? int32_t(width) : 320; }
void gpu_ws_set_cull_keep_sites(const uint32_t*, const uint32_t*, const uint32_t*, int32_t) {}
void gpu_ws_set_sxy_cull_sites(const uint32_t*, const uint32_t*, const uint32_t*, const uint32_t*, const uint32_t*,
                               const uint32_t*, int32_t) {}
void gpu_ws_set_packed_x_sites(const uint32_t*, const uint32_t*, int32_t) {}
void gpu_ws_set_masked_reject_sites(const uint32_t*, const uint32_t*, const uint32_t*, uint32_t) {}
void gpu_ws_set_cull_scale_sites(const uint32_t*, const uint32_t*, const uint32_t*, const uint32_t*, int32_t) {}
void gpu_ws_set_angle_sites(const uint32_t*, const uint32_t*, int32_t) {}
void gpu_ws_set_aspect_cone(const uint32_t*, const uint32_t*, const uint32_t*, const uint32_t*, const uint32_t*,
                            const uint32_t*, const uint32_t*, const uint32_t*, int32_t, uint32_t, const int32_t*, int32_t,
                            int32_t, int32_t, const uint32_t*, const int32_t*, const uint32_t*) {}
void gpu_ws_set_auto_hooks(int32_t, int32_t) {}
// Unlike most setters here this one returns a value, which is 0 whatever count is passed in.
int32_t gpu_ws_set_cull_screen_x_sites(const uint32_t*, int32_t) { return 0; }
void gpu_ws_set_cull_imms(const uint32_t*, int32_t, const uint32_t*, int32_t) {}
void psx_ws_set_backdrop_sites(const uint32_t*, int32_t) {}
}
