// 2D background column streaming for native wide: replacement values for a
// side-scroller's streaming constants, per-layer views that keep the wide
// window inside the layer's map, and the refill of the extra ring columns.
// Every guest address is checked against RAM or scratchpad before use.
#include "runtime/core/memory/memory.h"
#include "runtime/gpu/core/gpu_backend.h"
#include "runtime/gpu/core/gpu_state.h"
#include "runtime/patches/widescreen/ws_internal.h"
#include "runtime/patches/widescreen/ws_tags.h"

// Each layer record starts at the layer base plus its index times the struct stride. The code here
// reads its scroll at +10 and +14, its first and last map block at +77 and +78, and its parent
// byte at +82.
uint32_t g_bg2d_layer_base = 0x800971F8, g_bg2d_ring_base = 0x800A21B8;
uint32_t g_bg2d_map_size_addr = 0x800CD338, g_bg2d_layer_stride_addr = 0x8008EC10;
// The ring column count must be a power of two, because ring_entry wraps columns with a mask;
// ring_ok checks this before a fill.
int32_t g_bg2d_ring_cols = 64, g_bg2d_layer_count = 3, g_bg2d_layer_struct_stride = 84, g_bg2d_packet_cap = 1000;
// The native column count is only a starting value: psx_ws_bg2d_cols replaces it with the count
// the game passes.
int32_t g_bg2d_parent_links = 1, g_bg2d_native_cols = 21;
uint32_t g_bg2d_host_base = 0;
uint32_t g_bg2d_host_size = 0;
uint32_t g_bg2d_host_generation = 0;
int32_t g_velk_freshfix = 1, g_velk_refill_cols = 0, g_velk_refill_frame = -1;
uint32_t g_velk_void_generation = 1;

// Index of the layer between its begin and end calls, -1 outside them; with -1 the column helpers
// use the common view.
int32_t ws_view_layer = -1;
uint32_t ws_view_independent_mask = 0;

namespace {

constexpr uint32_t k_host_marker = 0x564B4247;
// Bounds the view records only; layer_limit allows up to 16 layers for filling, and those from 8
// up keep the common view.
constexpr int32_t k_max_layers = 8;
constexpr uint32_t k_scratch_block_map = 0x1F800004, k_scratch_block_gfx = 0x1F800008;

struct ViewLayerRecord {
    uint32_t phys, start, end;
    int32_t frame;
    WsBg2dView view;
};
ViewLayerRecord s_view_layers[k_max_layers];
int32_t s_stage_frame = -1;

// Reads the aligned word that holds addr, through its physical address; on failure *out keeps its
// old value.
bool guest_word(uint32_t addr, uint32_t* out) {
    uint32_t w = 0;
    if (!psx_peek_word((addr & 0x1FFFFFFFu) & ~3u, &w)) return false;
    *out = w;
    return true;
}
// The readers below give 0 for an address that cannot be read, so callers cannot tell that from a
// stored zero and treat zero pointers and sizes as absent.
uint32_t guest_u8(uint32_t addr) {
    uint32_t w = 0;
    if (!guest_word(addr, &w)) return 0;
    return (w >> ((addr & 3u) * 8)) & 0xFF;
}
uint32_t guest_u16(uint32_t addr) {
    uint32_t w = 0;
    if ((addr & 1u) || !guest_word(addr, &w)) return 0;
    return (w >> ((addr & 2u) * 8)) & 0xFFFF;
}
int32_t guest_s16(uint32_t addr) { return (int32_t)(int16_t)guest_u16(addr); }
uint32_t guest_u32(uint32_t addr) {
    uint32_t w = 0;
    return ((addr & 3u) == 0 && guest_word(addr, &w)) ? w : 0;
}
// Only RAM and scratchpad take host stores from here.
void guest_store_half(uint32_t addr, uint32_t value) {
    uint32_t w = 0;
    // The word is read only to learn whether the address resolves; a store that fails any of these
    // tests is dropped silently.
    if ((addr & 1u) || (addr & 0x1FFFFFFFu) >= 0x1FC00000u || !guest_word(addr, &w)) return;
    psx_host_write_half(addr, value & 0xFFFF);
}

bool ring_ok() { return g_bg2d_ring_cols > 0 && (g_bg2d_ring_cols & (g_bg2d_ring_cols - 1)) == 0; }

int32_t layer_limit() { return g_bg2d_layer_count < 0 ? 0 : (g_bg2d_layer_count > 16 ? 16 : g_bg2d_layer_count); }

uint32_t layer_record(int32_t layer) {
    return g_bg2d_layer_base + (uint32_t)layer * (uint32_t)g_bg2d_layer_struct_stride;
}

// A layer takes 32 rows of ring columns, two bytes an entry. With 64 columns, layer 1, row 33,
// column 65 wraps to row 1, column 1 and lies 4096 + 128 + 2 = 4226 bytes past the ring base.
// Negative columns wrap too: -1 becomes 63.
uint32_t ring_entry(int32_t layer, int32_t row, int32_t col) {
    return g_bg2d_ring_base + (uint32_t)layer * (uint32_t)g_bg2d_ring_cols * 64u +
           (uint32_t)(row & 31) * (uint32_t)g_bg2d_ring_cols * 2u + (uint32_t)(col & (g_bg2d_ring_cols - 1)) * 2u;
}

// Pixels to whole 16-pixel columns, rounded up so that a partly shown column is streamed: 53 gives
// 4, and zero or less gives 0.
int32_t ceil16(int32_t v) { return v <= 0 ? 0 : (v + 15) / 16; }

// Extra columns are streamed only for a native-wide frame of at most 384
// pixels drawn by the game itself.
bool streaming_wide() { return g_bg2d_host_size == 0 && ws_native_wide_active() && ws_disp_w() <= 384; }

void current_layer_view(WsBg2dView* v) { ws_bg2d_layer_view(v, ws_view_layer); }

int32_t right_cols() {
    if (!streaming_wide()) return 0;
    WsBg2dView v{};
    current_layer_view(&v);
    return ceil16(v.right);
}

// Both psx_ws_bg2d_cols and psx_ws_bg2d_startcol come through here, and whichever runs first in a
// frame does the work. The view is sampled before the refill because the refill sizes its margins
// from it.
void refill_once_per_frame() {
    if (g_velk_refill_frame == (int32_t)Kelvane::ws_frame()) return;
    ws_view_sample();
    psx_ws_velk_bg_refill_all();
    g_velk_refill_frame = (int32_t)Kelvane::ws_frame();
}

void layer_scroll(int32_t layer, int32_t* sx, int32_t* sy) {
    const uint32_t rec = layer_record(layer);
    *sx = guest_s16(rec + 10);
    *sy = guest_s16(rec + 14);
    if (!g_bg2d_parent_links) return;
    const uint32_t parent = guest_u8(rec + 82);
    // A set top bit means the layer has no parent. Otherwise the parent's scroll is added, one
    // level deep: the parent's own parent is not followed.
    if ((parent & 0x80) == 0 && (int32_t)parent < layer_limit()) {
        const uint32_t prec = layer_record((int32_t)parent);
        *sx += guest_s16(prec + 10);
        *sy += guest_s16(prec + 14);
    }
}

}  // namespace

namespace Kelvane {

void ws_bg2d_power_on_reset(void) {
    g_bg2d_host_generation = 0;
    g_velk_refill_cols = 0;
    g_velk_refill_frame = -1;
    g_velk_void_generation = 1;
    ws_view_layer = -1;
    ws_view_independent_mask = 0;
    for (ViewLayerRecord& r : s_view_layers) r = {};
    s_stage_frame = -1;
}

void ws_bg2d_settings_reset(void) {
    // Restores the same values as the initialisers above; the power-on reset at the end then
    // clears the per-run state, which alone leaves the configuration as it was.
    gpu_ws_bg2d_configure(0x800971F8, 0x800A21B8, 0x800CD338, 0x8008EC10, 64, 3, 84, 1000);
    g_bg2d_parent_links = 1;
    g_bg2d_native_cols = 21;
    g_bg2d_host_base = 0;
    g_bg2d_host_size = 0;
    g_velk_freshfix = 1;
    ws_bg2d_power_on_reset();
}

}  // namespace Kelvane

using namespace Kelvane;

extern "C" {

void gpu_ws_bg2d_configure(uint32_t layer_base, uint32_t ring_base, uint32_t map_size_addr, uint32_t layer_stride_addr,
                           int32_t ring_cols, int32_t layer_count, int32_t layer_struct_stride, int32_t packet_cap) {
    g_bg2d_layer_base = layer_base;
    g_bg2d_ring_base = ring_base;
    g_bg2d_map_size_addr = map_size_addr;
    g_bg2d_layer_stride_addr = layer_stride_addr;
    g_bg2d_ring_cols = ring_cols;
    g_bg2d_layer_count = layer_count;
    g_bg2d_layer_struct_stride = layer_struct_stride;
    g_bg2d_packet_cap = packet_cap;
}

int32_t gpu_ws_bg2d_set_parent_links(int32_t on) { return g_bg2d_parent_links = on != 0; }

int32_t gpu_ws_bg2d_set_host_arena(uint32_t address, uint32_t size) {
    g_bg2d_host_base = address & 0x1FFFFFFFu;
    // A misaligned address or a size under one 32-byte slot turns the arena off by zeroing its
    // size. A nonzero size in turn stops the extra column streaming and the ring refill.
    g_bg2d_host_size = ((address & 31u) != 0 || size < 32) ? 0 : size;
    return 0;
}

// Maps a source address four bytes into a 32-byte arena slot back to the slot's start, or gives 0
// if it is not one. For a source at base + 36, off is 32 and the result is base + 32.
int ws_bg2d_host_packet(uint32_t source_addr) {
    if (g_bg2d_host_size == 0) return 0;
    const uint32_t p = source_addr & 0x1FFFFFFFu;
    if (p < g_bg2d_host_base + 4) return 0;
    const uint32_t off = p - g_bg2d_host_base - 4;
    // The subtraction relies on the size being at least 32, which gpu_ws_bg2d_set_host_arena
    // ensures for a nonzero size.
    if ((off & 31u) != 0 || off > g_bg2d_host_size - 32) return 0;
    // The marker is the slot's last word, at slot + 28; its top bit is ignored in the comparison.
    const uint32_t marker = guest_u32(p + 24) & 0x7FFFFFFFu;
    if (marker != k_host_marker && marker != k_host_marker + 1) return 0;
    return (int)(p - 4);
}

void gpu_ws_bg2d_begin_view_layer(int32_t layer, uint32_t start, uint32_t independent_mask) {
    // With the arena on, refill_once_per_frame is not relied on for the ring, so the view is
    // sampled here, and layer 0 starts a new generation. Both happen even when the anchor is not
    // in use.
    if (g_bg2d_host_size != 0) {
        ws_view_sample();
        if (layer == 0) g_bg2d_host_generation++;
    }
    if (!ws_view_anchor_in_use() || layer < 0 || layer >= k_max_layers) return;
    ws_view_independent_mask = independent_mask;
    ws_view_layer = layer;
    ViewLayerRecord& r = s_view_layers[layer];
    r = {};
    r.phys = start & 0x1FFFFFFFu;
    r.start = start;
    r.frame = (int32_t)ws_frame();
}

void gpu_ws_bg2d_end_view_layer(int32_t layer, uint32_t end) {
    if (!ws_view_anchor_in_use() || layer < 0 || layer >= k_max_layers) return;
    ViewLayerRecord& r = s_view_layers[layer];
    r.end = end;
    // The view is worked out at the end of the layer, using the mask its begin call stored, and
    // then published with the layer's address range.
    ws_bg2d_layer_view(&r.view, layer);
    ws_view_layer = -1;
    const WsBg2dView& v = r.view;
    ws_view_layers[layer] =
        WsViewLayer{r.phys, end & 0x1FFFFFFFu, r.frame, {v.left, v.right, v.shift, v.pad_left, v.pad_right}};
}

void ws_bg2d_layer_view(WsBg2dView* view, int32_t layer) {
    if (!view) return;
    int32_t v[5];
    ws_current_view(v);
    *view = WsBg2dView{v[0], v[1], v[2], v[3], v[4]};
    if (!ws_view_anchor_in_use() || layer < 0 || layer >= k_max_layers) return;
    if (!((ws_view_independent_mask >> layer) & 1u)) return;
    const uint32_t rec = layer_record(layer);
    // A layer that follows a parent keeps the common view, so that the two move together.
    if (!(guest_u8(rec + 82) & 0x80)) return;
    const int32_t e = ws_nw_current_offset();
    const int32_t sx = guest_s16(rec + 10);
    const int32_t first = (int32_t)guest_u8(rec + 77), last = (int32_t)guest_u8(rec + 78);
    const int32_t lo = 256 * first, hi = 256 * last + 256;
    const int32_t wv = ws_disp_w(), wide = wv + 2 * e;
    // The wide window fits the map, so it slides to stay inside while left + right stays 2 * e.
    // With a map of 0 to 512, width 320, e 53, shift 0 and sx 20, left is cut from 53 to 20, right
    // becomes 86 and shift -33.
    if (wide <= hi - lo && lo <= sx && sx + wv <= hi) {
        int32_t l = view->shift + e < sx - lo ? view->shift + e : sx - lo;
        if (l < sx + wide - hi) l = sx + wide - hi;
        view->left = l;
        view->right = 2 * e - l;
        view->shift = l - e;
        return;
    }
    const int32_t d = wide - (hi - lo);
    // The map is narrower than the wide window, so it is centred and the rest becomes padding, the
    // odd pixel going right. With a map of 0 to 256, width 256, e 43 and sx 0, d is 86, both pads
    // are 43 and shift is 0.
    if (d > 0 && g_bg2d_host_size != 0 && last >= first) {
        view->left = sx - lo > 0 ? sx - lo : 0;
        view->right = hi - sx - wv > 0 ? hi - sx - wv : 0;
        view->shift = sx - lo - e + d / 2;
        view->pad_left = d / 2;
        view->pad_right = d - d / 2;
    }
}

int32_t gpu_ws_bg2d_get_view(int32_t layer, WsBg2dView* view) {
    if (!ws_native_wide_active()) return 0;
    const int32_t w = ws_disp_w();
    if (w > 384) return 0;
    ws_bg2d_layer_view(view, layer);
    return w;
}

int32_t ws_bg2d_left_cols(void) {
    if (!streaming_wide()) return 0;
    WsBg2dView v{};
    current_layer_view(&v);
    return ceil16(v.left);
}

int32_t psx_ws_bg2d_cols(int32_t n) {
    // Stored before the refill, which uses it as the width of the native part. With 21 columns and
    // 53 pixels each side, the result is 21 + 4 + 4 = 29.
    g_bg2d_native_cols = n;
    refill_once_per_frame();
    return n + ws_bg2d_left_cols() + right_cols();
}

int32_t psx_ws_bg2d_startcol(int32_t a, int32_t mask) {
    refill_once_per_frame();
    // The mask wraps a start left of column 0 to the ring's end: with a 2, four left columns and
    // mask 63, -2 becomes 62.
    return mask & (a - ws_bg2d_left_cols());
}

// Moves by whole columns, not by the margin in pixels, to agree with psx_ws_bg2d_startcol: a
// margin of 53 moves the start by 64.
int32_t psx_ws_bg2d_startx(int32_t a) { return a - 16 * ws_bg2d_left_cols(); }
int32_t psx_ws_bg2d_stream_left(int32_t a) { return a - 16 * ws_bg2d_left_cols(); }
int32_t psx_ws_bg2d_stream_right(int32_t a) { return a + 16 * right_cols(); }

int32_t psx_ws_bg2d_undercap(int32_t count, int32_t limit) {
    // The configured cap replaces the game's limit only while extra columns are in use.
    if (ws_bg2d_left_cols() + right_cols() != 0) return count < g_bg2d_packet_cap;
    return count < limit;
}

// Copies one column of map entries into the ring, or with write zero only compares them. Gives 1
// when the column was processed, 2 when it was skipped as outside the map or too far from the
// origin, and 0 when the setup or the map data is unusable.
int32_t bg2d_fill_column(int32_t layer, int32_t x, int32_t y, int32_t x_origin, int32_t write, uint32_t* total,
                         WsBg2dFillStats* stats) {
    if (x < 0 || !ring_ok() || layer < 0 || layer >= layer_limit()) return 0;
    const uint32_t rec = layer_record(layer);
    const int32_t lo = (int32_t)guest_u8(rec + 77), hi = (int32_t)guest_u8(rec + 78);
    // Rejecting hi < lo also keeps the remainder below from dividing by zero.
    if (x < 256 * lo || hi < lo) return 2;
    int32_t r = x >> 8;
    if (r > hi) {
        // A column past the map's end repeats its start; one that would not be
        // on screen from the layer's origin is left alone.
        r = lo + (r - lo) % (hi - lo + 1);
        const int32_t span = ws_disp_w() + 2 * ws_nw_current_offset() + 16;
        if (x - x_origin > span || x_origin - x > span) return 2;
    }
    const uint32_t width = guest_u8(g_bg2d_map_size_addr);
    const uint32_t block_map = guest_u32(k_scratch_block_map), gfx = guest_u32(k_scratch_block_gfx);
    if (width == 0 || block_map == 0 || gfx == 0) return 0;
    const uint32_t layer_stride = guest_u16(g_bg2d_layer_stride_addr);
    const int32_t yy = y > 0 ? y : 0;
    int32_t b = yy >> 8;
    // The map holds one byte per 256-pixel block, width bytes to a row, with each layer's map
    // offset by layer_stride.
    auto block_at = [&](int32_t row) {
        return guest_u8(block_map + (uint32_t)r + (uint32_t)layer * layer_stride + (uint32_t)row * width);
    };
    uint32_t f = block_at(b);
    int32_t h = (yy >> 4) & 15;
    int32_t g = (yy >> 4) & 31;
    // The ring column comes from the unwrapped x, so a repeated column still lands where the game
    // looks for it: with 64 columns, x 1040 goes to column 1. The low four bits pick the column
    // inside the block.
    const int32_t c = (x % (16 * g_bg2d_ring_cols)) / 16;
    const int32_t t = c & 15;
    // A negative y has no map row above the top, so the fill starts at row 0 and does one row
    // fewer.
    const int32_t rows = y >= 0 ? 18 : 17;
    for (int32_t i = 0; i < rows; i++) {
        // A block's table is 512 bytes: 16 rows of 16 two-byte entries.
        const uint32_t src = guest_u16(gfx + f * 512u + (uint32_t)h * 32u + (uint32_t)t * 2u);
        const uint32_t dst = ring_entry(layer, g, c);
        if (write) {
            guest_store_half(dst, src);
        } else {
            if (total) (*total)++;
            if (stats && guest_u16(dst) != src) stats->mismatches++;
        }
        // After a block's last row the next block down is looked up; the ring row wraps on its own
        // at 32.
        if (h == 15) {
            b++;
            f = block_at(b);
            h = 0;
        } else {
            h++;
        }
        g = (g + 1) & 31;
    }
    return 1;
}

int32_t psx_ws_velk_bg_cols(int32_t n) { return psx_ws_bg2d_cols(n); }
int32_t psx_ws_velk_bg_stream_right(int32_t a) { return psx_ws_bg2d_stream_right(a); }
int32_t psx_ws_velk_bg_startcol(int32_t a) { return (a - ws_bg2d_left_cols()) & 0x3F; }
int32_t psx_ws_velk_bg_startx(int32_t a) { return a - 16 * ws_bg2d_left_cols(); }
int32_t psx_ws_velk_bg_stream_left(int32_t a) { return a - 16 * ws_bg2d_left_cols(); }
int32_t psx_ws_velk_bg_bufbase(int32_t a) { return a; }
int32_t psx_ws_velk_bg_undercap(int32_t count) { return psx_ws_bg2d_undercap(count, 1000); }

void psx_ws_velk_bg_stage_init(void) {
    if (!ws_clear_reveal || ws_mode != 2) return;
    const int32_t frame = (int32_t)ws_frame();
    // Repeated calls in one frame count as a single stage start. The generation still advances
    // with the host arena on, but the margins are then left alone.
    if (s_stage_frame == frame) return;
    s_stage_frame = frame;
    g_velk_void_generation++;
    if (g_bg2d_host_size != 0) return;
    for (int32_t i = 0; i < ws_fb_n && i < 4; i++) gr_wide_clear_margins(ws_fb_base[i], 0, 512, 0, 3);
}

void psx_ws_velk_bg_refill_all(void) {
    if (g_bg2d_host_size != 0 || !g_velk_freshfix || !ws_native_wide_active()) return;
    if (ws_disp_w() > 384 || ws_nw_current_offset() <= 0 || !ring_ok()) return;
    g_velk_refill_cols = 0;
    for (int32_t layer = 0; layer < layer_limit(); layer++) {
        int32_t sx = 0, sy = 0;
        layer_scroll(layer, &sx, &sy);
        WsBg2dView v{};
        ws_bg2d_layer_view(&v, layer);
        const int32_t lc = ceil16(v.left), rc = ceil16(v.right);
        // Covers the left margin, the native columns and the right margin: 4, 21 and 4 columns
        // give j from -4 to 24.
        for (int32_t j = -lc; j < rc + g_bg2d_native_cols; j++) {
            const int32_t x = sx + 16 * j;
            if (x >= 0) {
                if (bg2d_fill_column(layer, x, sy - 16, sx, 1, nullptr, nullptr) == 1) g_velk_refill_cols++;
                continue;
            }
            // Columns left of x 0 have no map data, so their ring entries are zeroed over the same
            // rows a fill would cover, replacing what the ring held. They are not counted as
            // refilled.
            const int32_t col = sx / 16 + j;
            const int32_t rows = sy >= 16 ? 18 : 17;
            const int32_t row0 = (sy <= 16 ? 0 : sy - 16) >> 4;
            for (int32_t i = 0; i < rows; i++) guest_store_half(ring_entry(layer, row0 + i, col), 0);
        }
    }
}

int32_t gpu_ws_velk_set_freshfix(int32_t on) { return g_velk_freshfix = on != 0; }
int32_t gpu_ws_velk_freshfix_get(void) { return g_velk_freshfix; }
int32_t gpu_ws_velk_refill_cols(void) { return g_velk_refill_cols; }

// Compares the native columns with the map without writing. The result is the number of entries
// compared, at most 21 * 18 = 378 a layer by default, and *bad the number that differ; skipped
// columns add to neither.
uint32_t gpu_ws_velk_validate(uint32_t* bad) {
    uint32_t total = 0;
    WsBg2dFillStats stats{};
    for (int32_t layer = 0; layer < layer_limit(); layer++) {
        int32_t sx = 0, sy = 0;
        layer_scroll(layer, &sx, &sy);
        for (int32_t j = 0; j < g_bg2d_native_cols; j++)
            bg2d_fill_column(layer, sx + 16 * j, sy - 16, sx, 0, &total, &stats);
    }
    if (bad) *bad = stats.mismatches;
    return total;
}

}  // extern "C"
