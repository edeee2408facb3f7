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
// The frame the GPU is drawing and whether its background phase is over (a
// 3D polygon came); runtime/gpu/core/gpu_gp0.cpp keeps them.
extern uint32_t g_bg_phase_frame;
extern uint8_t g_bg_phase_over;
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
// The same for a display `width` wide when no local viewport splits it.
int ws_nw_offset_for_width(int32_t width);
int draw_area_wide_x_margin(void);
int ws_disp_w(void);
// 1 when the split-screen local viewport applies; the outputs (each may be null)
// are written whenever its preconditions hold.
int ws_local_viewport_layout(int32_t* base_x, int32_t* width, int32_t* present_width, int32_t* margin);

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
// 1 when the current command carries a recent HUD anchor tag (outputs may be null).
int ws_explicit_hud_anchor_ex(int32_t* side, int32_t* projected);
int ws_tagged_anchor(int32_t* anchor_x);
int ws_screen_tag(WsScreenTag* out);
int ws_hud_anchor_lookup_result_ex(int store, uint32_t source_addr, uint32_t word_count, uint32_t frame);
int32_t ws_repeat_rect_tag_lookup(int store, uint32_t phys_addr, uint32_t word_count, uint32_t frame);

// Vertex and rectangle transforms.
int native_wide_projective_draw(uint32_t opcode, const uint32_t* words, uint32_t source_addr);
int ws_auto_ui_transform_part(int32_t* xs, int32_t* ys, int n);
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
// Bumped whenever a site list or the automatic detection changes (not the
// margin or the view switches): answers about which addresses are sites stay
// good while it holds.
extern uint32_t g_psx_ws_site_gen;
// 1 when some site list names the instruction at pc (its physical address).
int psx_ws_interp_site_listed(uint32_t pc);
// Calls mark with the physical address of every site any list names.
void psx_ws_interp_site_addresses(void (*mark)(uint32_t phys, void* ctx), void* ctx);
int psx_ws_auto_backdrop_on(void);
int32_t psx_ws_x_margin(void);
int32_t psx_ws_activation_margin(void);
int psx_ws_is_cull_screen_x_site(uint32_t pc);
int psx_ws_is_cull_bias_site(uint32_t pc);
int psx_ws_is_cull_bias_lower_site(uint32_t pc);
// At an SLTI or SLTIU (word): which rule the full step would apply there
// (nonzero: a sorted list's, a cull-keep record's, or the automatic cull
// rule when `detected` says the detection widens it; PSX_WS_RULE_NONE for
// none), or 0 for one it must take itself (an aspect-cone record). Fixed
// until the site tables or the code change; psx_ws_compare_site_value gives
// the step's result under it.
int psx_ws_compare_site_verdict(uint32_t pc, uint32_t word, int detected);
uint32_t psx_ws_compare_site_value(int verdict, uint32_t a, uint32_t word);
// The same for a conditional branch other than the linking ones (nonzero:
// PSX_WS_BR_* bits, or PSX_WS_RULE_NONE; PSX_WS_BR_NCLIP when an NCLIP
// record decides after the rest, from the GTE's state at the step),
// `detected` for the automatic BLTZ rule, *mask a masked-reject record's
// mask; and for LW, LH and LHU (PSX_WS_LOAD_*, *width the clip edge's width;
// VIEW and PLANE ask the display layout at the step).
int psx_ws_branch_site_rule(uint32_t pc, uint32_t word, int detected, int32_t* mask);
int psx_ws_load_site_rule(uint32_t pc, uint32_t word, int32_t* width);

// An inline site's rule under the margin as it stands: PSX_WS_MODE_* and its
// constant, which psx_ws_inline_* apply with the same margin (returned).
enum {
    PSX_WS_RULE_NONE = 0x40,
    PSX_WS_BR_BGEZ = 1, PSX_WS_BR_BLTZ = 2, PSX_WS_BR_SCREEN_X = 3, PSX_WS_BR_BASE = 3,
    PSX_WS_BR_KEEP = 4, PSX_WS_BR_MASKED = 8, PSX_WS_BR_NCLIP = 16,
    PSX_WS_LOAD_XCLIP = 1, PSX_WS_LOAD_EDGE = 2, PSX_WS_LOAD_VIEW = 4, PSX_WS_LOAD_PLANE = 8,
};
enum {
    PSX_WS_MODE_PLAIN = 0,  // the instruction's own result
    PSX_WS_MODE_LT_S,       // compares: a < c, signed
    PSX_WS_MODE_LT_U,       // a < c, unsigned
    PSX_WS_MODE_LT_S16M,    // (a's low half, sign-extended, plus the margin) < c, unsigned
    PSX_WS_MODE_LT_VXM,     // ((a plus the margin)'s low half) < c, unsigned
    PSX_WS_MODE_CONST,      // compares and loads: c
    PSX_WS_MODE_NEVER,      // branches: not taken
    PSX_WS_MODE_ALWAYS,     // taken
    PSX_WS_MODE_MASK,       // taken when a & c
    PSX_WS_MODE_B_LT,       // taken when a < c, signed
    PSX_WS_MODE_B_GE,       // taken when a >= c, signed
    PSX_WS_MODE_EDGE,       // loads: 0 to minus the margin, c to c plus the margin
};
enum { PSX_WS_CLASS_COMPARE = 0, PSX_WS_CLASS_BRANCH, PSX_WS_CLASS_LOAD };
int32_t psx_ws_site_prime(int cls, int rule, uint32_t word, int32_t k, uint8_t* mode, int32_t* c);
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
// Every vertex register a fold record names for the AND at pc (word), as bits.
uint32_t psx_ws_sxy_fold_regs(uint32_t pc, uint32_t word);
extern int g_psx_ws_sxy_cull_n;
int psx_ws_cull_keep_site(uint32_t pc, uint32_t word, uint32_t computed, uint32_t* out);
int psx_ws_cull_packed_x_site(uint32_t pc, uint32_t word, uint32_t a, uint32_t b, uint32_t* out);
int psx_ws_cull_scale_site(uint32_t pc, uint32_t word, uint32_t a, uint32_t b, uint32_t* out);
int psx_ws_angle_site(uint32_t pc, uint32_t word, uint32_t* out);
int psx_ws_aspect_cone_site(const uint32_t* regs, uint32_t pc, uint32_t word, uint32_t computed, uint32_t* out);
// The same found once: the index of the record the step at pc reads its
// registers from (-1: none) and, in *result_index, of the one its result
// counts in; then its result under m, the margin psx_ws_x_margin_320 gives
// (any value <= 0 answers the same). Good until the site tables change.
int32_t psx_ws_aspect_cone_indexes(uint32_t pc, uint32_t word, int32_t* result_index);
uint32_t psx_ws_aspect_cone_at(int32_t regs_index, int32_t result_index, const uint32_t* regs, uint32_t computed,
                               int32_t m);
// An angle record's widening under m, as psx_ws_aspect_cone_at takes it.
uint32_t psx_ws_angle_widen_at(uint32_t angle, int32_t m);
int psx_ws_masked_reject_site(uint32_t pc, uint32_t word, uint32_t rs, int taken);
int psx_ws_nclip_branch(uint32_t pc, uint32_t word, uint32_t rs, int taken);
int psx_ws_func_has_screen_cull(const uint32_t* words, int n);
int psx_ws_cull_bltz_at(const uint32_t* words, int n, int index);
int psx_ws_backdrop_preload(void);
int32_t psx_ws_backdrop_value(int32_t sum, int subtract, int32_t magnitude);
// The interpreter's automatic backdrop site: 0 while the preload is off,
// else 1 with *out the value psx_ws_backdrop_value gives (its gate asked
// once; the interpreter writes the ring note itself).
int psx_ws_backdrop_site_value(int32_t sum, int subtract, int32_t magnitude, int32_t* out);
void psx_ws_backdrop_ring_note(uint32_t pc, int kind, int32_t magnitude, int32_t sum, int32_t result, int32_t r23_half,
                               int32_t camera_half, uint32_t byte, uint32_t r20, uint32_t r16);
int32_t psx_ws_backdrop_x(int32_t v);
// The scratchpad word whose high half a backdrop site's ring note takes as the camera.
constexpr uint32_t k_ws_backdrop_camera = 0x1F800174u;
// The 4:3 gate as a run of guest code keeps it: asked at the first site that
// needs it and kept while g_psx_ws_run.epoch stands and the words the gate
// reads from guest memory (the gameplay-state and local-viewport words) read
// as they did. The epoch moves at each run's start (a bare run; a lean step
// at a site once anything but lean steps ran since the last) and at every GTE
// projection the gate counts; while a mod's scene predicate is installed
// (it may read anything or have effects) nothing is kept.
struct PsxWsRunGate {
    uint32_t epoch;
    // Where each word lies (`word` itself while the gate reads none there;
    // `miss`, never the word, while nothing is kept).
    const uint8_t* at[2];
    uint32_t word[2], miss;
    const uint8_t* camera_at;  // the camera word the backdrop sites' notes read
    int32_t native_43, preload;  // preload 2: on, the values adapted to the margin
    // The backdrop x as psx_ws_backdrop_x gives it: x_kind -1 until asked, 0 the x as stored, 1 scaled.
    int32_t x_kind, x_centre, x_num, x_den;
};
// The run's gate and the epoch it was asked in (a step that may move what it read moves the epoch).
struct PsxWsRun {
    uint32_t epoch;
    PsxWsRunGate gate;
};
extern PsxWsRun g_psx_ws_run;
// Asks the gate afresh; null (nothing asked) where a word it reads lies
// where only the bus reads it or a read watch or recorder sees reads.
PsxWsRunGate* psx_ws_run_gate_refresh(void);
// An automatic backdrop site's step inside a run of guest code, from the
// gate the run keeps (sum the step's own result, dst its destination, g the
// registers before it): its value, with the ring note and the bounds
// written as the full step writes them; -2 while the preload is off; -1
// (nothing asked or changed) where the gate or a read the note makes needs
// the bus.
int64_t psx_ws_backdrop_run_site(uint32_t pc, uint32_t site, int32_t sum, uint32_t dst, const uint32_t* g);
// The same for a site whose step, while the preload is off, gives sum (no
// other rule): *refused set where the other form gives -1. site: the kind
// in bits 0-7, the magnitude in bits 16-31.
uint32_t psx_ws_backdrop_run_site_plain(uint32_t pc, uint32_t site, int32_t sum, uint32_t dst, const uint32_t* g,
                                        int* refused);
// psx_ws_backdrop_x inside a run of guest code, or -1 (nothing asked) where the gate needs the bus.
int64_t psx_ws_run_backdrop_x(int32_t v);
extern int g_ws_bd_from_interp;
extern uint32_t g_ws_backdrop_lo;
extern uint32_t g_ws_backdrop_hi;
// Projected-vertex notices from the GTE.
void psx_ws_note_gte_project(uint32_t count);
void gpu_ws_note_gte_sxy(int32_t sx, int32_t sy);
// Precise NCLIP configured with a positive horizontal margin.
int gpu_ws_precise_nclip_enabled(void);
int gpu_ws_precise_nclip_configured(void);
// Backdrop class of the primitive being drawn (0 none).
int psx_ws_prim_in_backdrop(void);
extern int g_ws_bd_stretch_on;
extern int g_ws_bd_stretch_pct;
// Backdrop decided by the phase answer above; else a 4:3 span test widened by
// the threshold (pixels).
extern int g_ws_bd_phase_mode;
extern int g_ws_bd_phase_thresh;
// Proportional automatic UI as the game configuration last set it.
extern bool g_ws_auto_ui_proportional_cfg;
// What the backdrop stretch did in the last presented frame, for the debug
// server: stretches applied, primitives seen, and the wide target's current
// value, VRAM base, width and 4:3 offset. The renderer's present bookkeeping
// is to publish it; it stays at zero until a renderer does.
struct WsBackdropStretchDebug {
    uint64_t applied, prims;
    int32_t cur, base, w, off;
};
extern WsBackdropStretchDebug g_ws_bdg;
// The presenter's native-wide switch: stored as 0 or 1, then the projection
// is sent again (frontend/present).
void psx_ws_set_native_wide(int on);
int psx_ws_get_native_wide(void);
// --- Modes, margin and the native 4:3 decision ---
typedef int32_t (*WsScenePredicate)(void);
void gpu_ws_configure(int32_t num, int32_t den, uint32_t anchor_addr, int32_t hud_sprt, int32_t mode);
void gpu_ws_set_full_2d(int32_t flag);
void gpu_ws_set_gte_game_mode(int32_t flag);
void gpu_ws_set_precise_nclip(int32_t flag);
void gpu_ws_set_auto_ui_in_place(int32_t flag);
void gpu_ws_set_auto_ui_proportional(int32_t flag);
void gpu_ws_set_auto_ui_squash(int32_t flag);
void gpu_ws_set_clear_reveal(int32_t flag);
void gpu_ws_set_margin_override(int32_t value);
void gpu_ws_set_gameplay_state_gate(uint32_t addr, const int32_t* values, int32_t count);
void gpu_ws_set_local_viewport_state_gate(uint32_t addr, const int32_t* values, int32_t count);
void psx_mod_set_world_scene_predicate(WsScenePredicate fn);
void psx_mod_set_retained_scene_predicate(WsScenePredicate fn);
void gpu_ws_set_native_scene_predicate(WsScenePredicate fn);
int32_t ws_game_mode(void);
int32_t ws_full_2d_mode(void);
bool ws_scene_is_2d(uint32_t frame, int32_t ovh_recent, int32_t world3d_recent);
int32_t ws_native_wide_active(void);

// Read by the debug server; 64-bit fields are marked.
struct GpuWsDebug {
    int32_t configured, active, game_mode, present_native_43, x_margin, activation_margin;
    int32_t xnum, xden, mode, nw_extra, view_anchor, view_left, view_right, view_shift;
    int32_t view_padding[2];
    uint64_t cur_frame;
    uint32_t bg2d_generations;
    int32_t last_tag_frame, last_3d_frame, gte_verts, last_world3d_frame, ovh_prims, last_ovh_frame;
    int32_t auto_ui_squash, auto_ui_in_place, auto_ui_dense, auto_ui_prepass_rank;
    uint64_t auto_ui_candidates, auto_ui_transforms;
    uint64_t cone_counters[8];
    int32_t cone_queue_high[3];
    uint64_t angle_counters[2];
    int32_t angle_max[2];
    int32_t backdrop_veto, backdrop_eval_frame, backdrop_rects, backdrop_last_short, backdrop_full, backdrop_short,
        backdrop_x_min, backdrop_x_max, backdrop_reveal, backdrop_canon_pct, backdrop_left_pct, backdrop_right_pct;
    uint64_t backdrop_evaluations, backdrop_short_frames;
};
void gpu_ws_get_debug(GpuWsDebug* out);
// JSON object of the debug record (keys as the debug server prints them);
// the text is cut to fit and always terminated. Answers the length written.
int32_t gpu_ws_debug_json(const GpuWsDebug* d, char* out, int32_t capacity);

// Machine-derived state back to power-on; the configuration stays.
void gpu_ws_power_on_reset(void);
// Configuration, switches, gates and predicates back to their start values.
void gpu_ws_settings_reset_for_test(void);

// --- Native-wide geometry, view anchor and split-screen local viewports ---
int32_t gpu_ws_configured_x_reveal(void);
int32_t ws_nw_present_width(void);
int32_t gpu_ws_display_width(void);
int32_t ws_vertical_split_active(void);
int32_t gpu_last_frame_vertical_split_screen(void);
void gpu_vertical_split_debug(int32_t* active, int32_t* left_age, int32_t* right_age);
void gpu_ws_set_netplay_local_viewport(int32_t on, int32_t slot);
void gpu_ws_set_local_viewport_native_wide(int32_t flag);
void gpu_ws_set_manual_view_anchor(int32_t on, int32_t anchor);
void gpu_ws_set_view_anchor(uint32_t camera, uint32_t min, uint32_t max, uint32_t active);
int32_t gpu_ws_set_view_bounds_override(int32_t on, int32_t min, int32_t max);
int32_t ws_view_enabled(void);
void ws_view_sample(void);

// --- 2D background column streaming ---
struct WsBg2dView {
    int32_t left, right, shift, pad_left, pad_right;
};
struct WsBg2dFillStats {
    uint32_t mismatches;
};
extern uint32_t g_bg2d_layer_base, g_bg2d_ring_base, g_bg2d_map_size_addr, g_bg2d_layer_stride_addr;
extern int32_t g_bg2d_ring_cols, g_bg2d_layer_count, g_bg2d_layer_struct_stride, g_bg2d_packet_cap;
extern int32_t g_bg2d_parent_links, g_bg2d_native_cols;
extern uint32_t g_bg2d_host_base;
extern int32_t g_velk_freshfix, g_velk_refill_cols, g_velk_refill_frame;
extern uint32_t g_velk_void_generation;
void gpu_ws_bg2d_configure(uint32_t layer_base, uint32_t ring_base, uint32_t map_size_addr, uint32_t layer_stride_addr,
                           int32_t ring_cols, int32_t layer_count, int32_t layer_struct_stride, int32_t packet_cap);
int32_t gpu_ws_bg2d_set_parent_links(int32_t on);
int32_t gpu_ws_bg2d_set_host_arena(uint32_t address, uint32_t size);
void gpu_ws_bg2d_begin_view_layer(int32_t layer, uint32_t start, uint32_t independent_mask);
void gpu_ws_bg2d_end_view_layer(int32_t layer, uint32_t end);
// 0 unless native wide is shown and the display is at most 384 wide; else the
// layer view and the display width.
int32_t gpu_ws_bg2d_get_view(int32_t layer, WsBg2dView* view);
void ws_bg2d_layer_view(WsBg2dView* view, int32_t layer);
int32_t ws_bg2d_left_cols(void);
int32_t psx_ws_bg2d_cols(int32_t n);
int32_t psx_ws_bg2d_startcol(int32_t a, int32_t mask);
int32_t psx_ws_bg2d_startx(int32_t a);
int32_t psx_ws_bg2d_stream_left(int32_t a);
int32_t psx_ws_bg2d_stream_right(int32_t a);
int32_t psx_ws_bg2d_undercap(int32_t count, int32_t limit);
int32_t bg2d_fill_column(int32_t layer, int32_t x, int32_t y, int32_t x_origin, int32_t write, uint32_t* total,
                         WsBg2dFillStats* stats);
int32_t psx_ws_velk_bg_cols(int32_t n);
int32_t psx_ws_velk_bg_stream_right(int32_t a);
int32_t psx_ws_velk_bg_startcol(int32_t a);
int32_t psx_ws_velk_bg_startx(int32_t a);
int32_t psx_ws_velk_bg_stream_left(int32_t a);
int32_t psx_ws_velk_bg_bufbase(int32_t a);
int32_t psx_ws_velk_bg_undercap(int32_t count);
void psx_ws_velk_bg_stage_init(void);
void psx_ws_velk_bg_refill_all(void);
int32_t gpu_ws_velk_set_freshfix(int32_t on);
int32_t gpu_ws_velk_freshfix_get(void);
int32_t gpu_ws_velk_refill_cols(void);
uint32_t gpu_ws_velk_validate(uint32_t* bad);
}

// An inline site's rule applied, with the mode, constant and margin
// psx_ws_site_prime gave (the interpreter's steps run these between primes).
inline uint32_t psx_ws_inline_compare(uint8_t mode, int32_t c, int32_t m, uint32_t a) {
    switch (mode) {
        case PSX_WS_MODE_LT_U: return a < uint32_t(c);
        case PSX_WS_MODE_LT_S16M: return uint32_t(int32_t(int16_t(a & 0xFFFF))) + uint32_t(m) < uint32_t(c);
        case PSX_WS_MODE_LT_VXM: return ((a + uint32_t(m)) & 0xFFFFu) < uint32_t(c);
        case PSX_WS_MODE_CONST: return uint32_t(c);
        default: return int32_t(a) < c;
    }
}
inline bool psx_ws_inline_branch(uint8_t mode, int32_t c, uint32_t a, bool taken) {
    switch (mode) {
        case PSX_WS_MODE_NEVER: return false;
        case PSX_WS_MODE_ALWAYS: return true;
        case PSX_WS_MODE_MASK: return (a & uint32_t(c)) != 0;
        case PSX_WS_MODE_B_LT: return int32_t(a) < c;
        case PSX_WS_MODE_B_GE: return int32_t(a) >= c;
        default: return taken;
    }
}
inline uint32_t psx_ws_inline_load(uint8_t mode, int32_t c, int32_t m, uint32_t v) {
    if (mode == PSX_WS_MODE_CONST) return uint32_t(c);
    if (mode != PSX_WS_MODE_EDGE) return v;
    if (v == 0) return 0u - uint32_t(m);
    return v == uint32_t(c) ? uint32_t(c) + uint32_t(m) : v;
}
