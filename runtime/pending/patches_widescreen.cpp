// Widescreen layer until it is built: widescreen is off, every transform is
// the identity and no special path is taken.
#include "runtime/patches/widescreen.h"

int32_t ws_shared_ui_copy = -1;
uint32_t ws_nw_left_hud_packet_lo = 0, ws_nw_left_hud_packet_hi = 0;

extern "C" {
int draw_area_wide_x_margin(void) { return 0; }
void ws_reset_tag_stores(void) {}
int ws_view_source_active(void) { return 0; }
int ws_view_sides_recent(void) { return 0; }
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
void ws_auto_ui_transform_part(int32_t*, int32_t*, int) {}
void ws_auto_ui_transform_quad(int32_t*, int32_t*) {}
int ws_auto_ui_transform_rect(int32_t*, int32_t*, int32_t*, int32_t*) { return 0; }
void ws_nw_hud_shift_vertices(int32_t*, int) {}
int32_t ws_nw_hud_shift(int32_t, int32_t) { return 0; }
int ws_nw_radial_mask_transform(int32_t*, int32_t*) { return 0; }
int ws_screen_transform_quad(int32_t*) { return 0; }
int ws_nw_backdrop_stretch_quad(int32_t*, int32_t*) { return 0; }
int ws_axis_aligned_quad(const int32_t*, const int32_t*, int32_t*, int32_t*, int32_t*, int32_t*) { return 0; }
int ws_expand_fullscreen_rect(int32_t*, int32_t*, int32_t*, int32_t*) { return 0; }
int ws_sprt_fixed_transform(int32_t*, int32_t*, int32_t) { return 0; }
int ws_feedback_rect_spans(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, WsFeedbackSpan*) { return 0; }
void gpu_ws_begin_linked_list(void) {}
void gpu_ws_end_linked_list(void) {}
void gpu_ws_restore_linked_list_rank(int32_t) {}
void gpu_set_gp0_linked_list_node(uint32_t, uint32_t) {}
int gpu_ws_prepass_linked_list(uint32_t) { return 0; }
void gpu_ws_validate_linked_list_header(uint32_t, uint32_t) {}
void gpu_ws_validate_linked_list_node(uint32_t, uint32_t) {}
}

// GTE screen-point tracking for mods: not recorded.
extern "C" {
void gpu_ws_note_gte_sxy(int32_t, int32_t) {}
}

// Precise NCLIP and the backdrop class: widescreen is off, so neither applies.
// The stretch switches keep their start values for the software wide target.
int g_ws_bd_stretch_on = 1;
int g_ws_bd_stretch_pct = 0;
extern "C" {
int psx_ws_prim_in_backdrop(void) { return 0; }
}
