// Primitive tags: what a GPU packet is (HUD, backdrop, mask, repeat ...), keyed
// by its guest address and guarded by a hash of its words, plus the HUD and
// automatic-UI transforms, native-wide drawing, the UI pre-pass and the census.
#pragma once
#include <cstdint>

#include "runtime/patches/widescreen.h"

struct CPUState;

extern "C" {

// --- Guards ---
struct WsGuard {
    uint32_t count;
    uint64_t hash;
};
constexpr uint64_t k_ws_empty_guard_hash = 0x44BD2BD473CCF799ull;
uint64_t ws_guard_hash(const uint32_t* words, uint32_t count);
void ws_prepass_packet_guard(WsGuard* guard, const uint32_t* words, uint32_t count);

// --- Table entries ---
struct WsScreenTagEntry {
    uint32_t key, frame;
    int32_t anchor_x, strip_width, tile_count, guarded;
    uint32_t guard_count;
    uint64_t guard_hash;
    int32_t stretch_lo, stretch_hi, stretch_anchor, stretch_value;
};
struct WsAnchorEntry {
    uint32_t key, frame;
    int8_t side;
    uint8_t occupied, projected;
    uint32_t guard_count;
    uint64_t guard_hash;
};
struct WsRepeatEntry {
    uint32_t key, frame;
    int32_t repeats;
    uint8_t occupied;
    uint32_t guard_count;
    uint64_t guard_hash;
};
struct WsRadialEntry {
    uint32_t key, frame;
    uint8_t occupied;
    uint32_t guard_count;
    uint64_t guard_hash;
    float scale;
};
struct WsRoleEntry {
    uint32_t key, frame;
    int8_t hud_side;
    uint8_t world;
};
struct WsTagStats {
    uint64_t tag_calls, rejected, hits, stale, guard_mismatches;
    uint32_t last_tag_frame, last_hit_frame;
};

enum {
    k_ws_tag_entries = 4096,
    k_ws_rect_tag_entries = 256,
    k_ws_gte_sxy_entries = 524288
};
// Radial store: not one of the header's stores, looked up by the radial mask transform.
enum {
    WS_TAG_RADIAL = 8
};

// Every table a render-pass checkpoint carries.
struct WsTagTables {
    WsScreenTagEntry screen[k_ws_tag_entries];
    WsAnchorEntry hud[k_ws_tag_entries];
    WsAnchorEntry background[k_ws_tag_entries];
    WsAnchorEntry reveal[k_ws_tag_entries];
    WsAnchorEntry screen_mask[k_ws_tag_entries];
    WsRepeatEntry repeat[k_ws_rect_tag_entries];
    WsRepeatEntry feedback[k_ws_rect_tag_entries];
    WsRadialEntry radial[k_ws_tag_entries];
    WsRoleEntry roles[k_ws_tag_entries];
    int32_t background_used;
    uint32_t background_frame;
};
extern WsTagTables g_ws_tags;
extern WsTagStats ws_hud_tag_stats, ws_background_tag_stats;

// Native-wide switches and the diagnostic filter.
extern int32_t ws_nw_phase_backdrop, ws_nw_textured_edges, g_ws_tex_edge_pct, ws_nw_flat_backdrop;
extern int32_t ws_nw_hud_corners, ws_nw_hud_tag_rects, ws_nw_backdrop;
extern int32_t g_dbg_mode;
extern uint32_t g_dbg_lo, g_dbg_hi, g_dbg_clut;
extern uint32_t g_dbg_match_n, g_dbg_match_tagged;
extern uint32_t bdg_src_frame, g_bdg_src_lo, g_bdg_src_hi;
extern int32_t ws_gte_sxy_tracking;

// --- Reading a tagged packet ---
int ws_hud_command_words(uint32_t address, uint32_t* words, uint32_t* count);

// --- Insertion ---
void ws_hud_anchor_insert_stored(int store, uint32_t key, int32_t side, int32_t projected, const WsGuard* guard,
                                 uint32_t frame);
void ws_repeat_rect_tag_insert(int store, uint32_t key, int32_t repeats, const WsGuard* guard, uint32_t frame);
WsScreenTagEntry* ws_tag_screen_packet(uint32_t a, int32_t anchor, int32_t width, int32_t tiles);

// --- Tagging operations (1 when a tag was made) ---
int gpu_ws_tag_hud_prim(uint32_t a, int32_t side);
int gpu_ws_tag_hud_prim_projected(uint32_t a, int32_t side);
int gpu_ws_tag_background_prim(uint32_t a);
int gpu_ws_tag_black_reveal_rect(uint32_t a);
int gpu_ws_tag_repeat_rect(uint32_t a, int32_t repeats);
int gpu_ws_tag_feedback_rect(uint32_t a);
int gpu_ws_tag_screen_mask_quad(uint32_t a);
int gpu_ws_tag_radial_screen_mask_quad(uint32_t a, float scale);
int gpu_ws_tag_screen_prim(uint32_t a, int32_t anchor);
int gpu_ws_tag_tiled_strip(uint32_t a, int32_t anchor, int32_t width, int32_t tiles);
int gpu_ws_tag_stretched_prim(uint32_t a, int32_t x0, int32_t x1, int32_t anchor, int32_t value);
int psx_ws_sprite_tag(CPUState* cpu);
int gpu_ws_tag_hud_primitive(uint32_t address, int32_t side);
int gpu_ws_tag_world_primitive(uint32_t address, int32_t flag);

// --- Queries ---
// 0 not found, -1 stale, -2 guard mismatch, 1 hit (side and projected written when given).
int ws_hud_anchor_lookup_key(int store, uint32_t key, uint32_t count, uint32_t frame, int32_t* side,
                             int32_t* projected);
int32_t ws_repeat_rect_tag_lookup_key(int store, uint32_t key, uint32_t count, uint32_t frame);
// The screen-tag entry of the current command in mode 1, or null.
const WsScreenTagEntry* ws_screen_tag_entry(void);
// HUD side of a recent role entry for the current command's header (0 none).
int ws_tagged_hud_role(void);
int gpu_ws_background_stretch_active(void);
int gpu_ws_background_requires_full_composite(void);
int gpu_ws_nw_flat_backdrop_enabled(void);
void gpu_ws_get_tag_stats(WsTagStats* hud, WsTagStats* background);
void gpu_ws_get_role_stats(WsTagStats* hud, WsTagStats* world);
void gpu_ws_set_gte_sxy_tracking(int32_t on);
int gpu_ws_gte_sxy_recent(int32_t x, int32_t y);
void psx_ws_dbg_gate_frame_snapshot(void);
void gpu_ws_set_dbg_filter(int32_t mode, uint32_t lo, uint32_t hi, uint32_t clut);

// --- Setters ---
void gpu_ws_set_nw_phase_backdrop(int32_t flag);
void gpu_ws_set_nw_textured_edges(int32_t flag, int32_t percent);
void gpu_ws_set_nw_flat_backdrop(int32_t flag);
void gpu_ws_set_nw_backdrop(int32_t flag);
void gpu_ws_set_nw_hud_corners(int32_t flag);
void gpu_ws_set_nw_hud_tag_rects(int32_t flag);
void gpu_ws_set_nw_left_hud_packet_range(uint32_t lo, uint32_t hi);
void ws_bg_phase_note(uint32_t opcode);

// Render-pass checkpoint of every tag table and the pre-pass records.
void ws_tags_checkpoint_save(void);
// 0 when nothing was saved; a checkpoint restores once.
int ws_tags_checkpoint_restore(void);

// Tags, pre-pass, HUD counters, backdrop veto and census switch back to
// power-on (the switches and the diagnostic filter stay).
void ws_tags_power_on_reset(void);
void ws_census_power_on_reset(void);
// Switches, ranges and the diagnostic filter back to their start values.
void ws_tags_settings_reset(void);

// --- HUD anchoring and automatic UI ---
struct WsUiItem {
    int32_t kind, x, w, y, h, anchor_x, group;
    uint32_t key;
    uint16_t rank;
    int32_t top, height;
    uint8_t opcode, full_width_area, shared, not_axis;
    int32_t anchor_y;
    uint32_t guard_count;
    uint64_t guard_hash;
    uint32_t src;  // guest address of the command
};
extern uint64_t ws_auto_ui_candidate_count, ws_auto_ui_transform_count;
const WsUiItem* ws_auto_ui_item(void);
double ws_auto_ui_size(void);
int32_t ws_ui_x(int32_t x, int32_t anchor, double s);
int32_t ws_shared_ui_delta(void);
int32_t ws_projection_hud_anchor_ex(int32_t* anchor_x, int32_t* projected);
int32_t ws_projected_hud_shift(int32_t anchor_x);
int32_t ws_ui_anchor_for_bounds(int32_t x, int32_t w, int32_t W);
// The sprite form with its height: new width, or 0 when nothing applies.
int32_t ws_sprt_fixed_transform_full(int32_t* x, int32_t* y, int32_t w, int32_t* h);
void ws_hud_power_on_reset(void);

// --- Native-wide drawing and the backdrop veto ---
struct WsViewLayer {
    uint32_t start, end;
    int32_t frame;
    int32_t view[5];
};
extern WsViewLayer ws_view_layers[8];
struct WsBackdropVeto {
    int32_t frame, armed, pending, W, H, E, origin, cols, rowh, rows, min_x, max_x, rects;
    uint32_t bitmap[1024];
    int32_t eval_frame, res_rects, res_min_x, res_max_x, reveal, full, is_short, canon_pct, left_pct, right_pct,
        short_seen, veto, last_short, veto_frame;
    uint64_t evaluations, short_frames;
};
extern WsBackdropVeto ws_bdx;
void ws_bdx_arm(uint32_t frame, int32_t W, int32_t H, int32_t E);
void ws_bdx_rect(int32_t x0, int32_t y0, int32_t x1, int32_t y1);
void ws_bdx_evaluate(void);
// 1 while the veto holds the frame at 4:3.
int ws_bdx_veto_holds(uint32_t frame);
void ws_bdx_reset(void);
void ws_view_packet5(int32_t view[5]);
void psx_mod_set_native_wide_projection_correction(int32_t on);
int32_t gpu_ws_native_wide_projection_correction(uint64_t* vertices);
void psx_mod_set_native_wide_near_clip(void);
void ws_native_power_on_reset(void);

// --- Pre-pass ---
struct WsPrepassNode {
    uint32_t key, header, count;
    uint64_t hash;
};
enum {
    k_ws_prepass_nodes = 8192,
    k_ws_prepass_items = 2048
};
// The pre-pass records; a checkpoint carries them whole.
struct WsPrepassState {
    WsPrepassNode nodes[k_ws_prepass_nodes];
    uint32_t node_count, gen;
    uint16_t order[k_ws_prepass_nodes];
    uint32_t order_gen, order_count;
    WsUiItem items[k_ws_prepass_items];
    uint32_t count;
    uint16_t rank;
    int32_t dense;
    struct RankDrop {
        int32_t x, y, w, h;
        uint16_t rank;
        uint8_t opcode;
    } rankdrop[8];
    uint32_t rankdrop_count;
    uint32_t reject[9];
    uint32_t stale_why[7];
    int16_t ot_rank;
};
extern WsPrepassState g_ws_prepass;
struct WsGroupItem {
    int32_t kind, x, w, y, h, anchor_x, group;
};
int ws_ui_prepass_order_cmp(const void* a, const void* b);
void ws_ui_group_assign(WsGroupItem* items, int32_t count, int32_t W, int32_t dense, int32_t in_place);
// Discards the pre-pass; reason 1..5 is counted (0: no reason).
void ws_ui_prepass_discard(int32_t reason, uint32_t key);
void ws_prepass_power_on_reset(void);
// The automatic-UI state as JSON members (no braces); returns the length written.
int32_t psx_ws_ui_groups_json(char* buf, int32_t size);

// --- Census ---
uint64_t gpu_ws_census_seq(void);
// Rows written; -1 when the file cannot be written or the name is refused; 0 without a ring.
int64_t gpu_ws_census_dump(uint32_t first_frame, uint32_t last_frame, const char* path);
}
