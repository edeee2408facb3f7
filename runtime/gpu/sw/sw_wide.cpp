// Software rasteriser: wide surfaces for native widescreen. Each display
// buffer's 4:3 frame is drawn a second time into a surface W pixels wide, with
// the 4:3 area between two margins, so primitives beyond the 4:3 edges land
// in the margins instead of being lost.
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "runtime/gpu/sw/sw_internal.h"
#include "runtime/patches/widescreen.h"

namespace Kelvane {

constexpr int k_wide_slots = 4;

int g_wide_w = 0, g_wide_off = 0;
// wide_surf_for allocates these surfaces and wide_free_all releases them. g_wide_cur merely
// borrows one of the pointers, so it has to be reset whenever the array is freed.
uint16_t* g_wide_surf[k_wide_slots] = {nullptr, nullptr, nullptr, nullptr};
int g_wide_base[k_wide_slots] = {-1, -1, -1, -1};
uint16_t* g_wide_cur = nullptr;
int g_wide_cur_base = 0;

namespace {

int view_enabled = 0, view_shift = 0, view_pad_left = 0, view_pad_right = 0;
// Test seam: refuse surface allocations.
int s_wide_refuse_alloc = 0;

// The scale counts twice, once for the columns and once for the 512 rows. Width 426 at scale 2
// gives 852 by 1024, or 872448 pixels. Casting the first factor keeps the whole product in size_t.
size_t surface_pixels() { return (size_t)g_wide_w * g_scale * g_scale * 512; }

uint16_t* find_surface(int key) {
    if (g_wide_w <= 0) return nullptr;
    // Free slots carry base -1, so the pointer is tested as well; otherwise a lookup for key -1
    // would match an empty slot.
    for (int i = 0; i < k_wide_slots; i++)
        if (g_wide_surf[i] && g_wide_base[i] == key) return g_wide_surf[i];
    return nullptr;
}

// The cast truncates toward zero, so the half takes the sign of v: 2.5 becomes 3 and -2.5 becomes
// -3.
int64_t round_half_away(double v) { return (int64_t)(v < 0 ? v - 0.5 : v + 0.5); }

}  // namespace

void wide_free_all() {
    for (int i = 0; i < k_wide_slots; i++) {
        std::free(g_wide_surf[i]);
        g_wide_surf[i] = nullptr;
        g_wide_base[i] = -1;
    }
    g_wide_cur = nullptr;
}

// Returns the surface already held for the key, or a zeroed one placed in the first free slot.
// Nothing is evicted: with all four slots taken, a new key gets nullptr until wide_free_all runs.
// Callers must also expect nullptr when the width is 0 or the allocation fails.
uint16_t* wide_surf_for(int key) {
    if (g_wide_w <= 0) return nullptr;
    if (uint16_t* s = find_surface(key)) return s;
    for (int i = 0; i < k_wide_slots; i++) {
        if (g_wide_surf[i]) continue;
        uint16_t* p = s_wide_refuse_alloc ? nullptr : (uint16_t*)std::calloc(surface_pixels(), sizeof(uint16_t));
        if (!p) return nullptr;
        g_wide_surf[i] = p;
        g_wide_base[i] = key;
        return p;
    }
    return nullptr;
}

RasterTarget wide_target() {
    const int s = g_scale;
    RasterTarget t;
    t.pixels = g_wide_cur;
    t.width = g_wide_w * s;
    t.height = 512 * s;
    t.scale = s;
    t.clip_x1 = s * view_pad_left;
    t.clip_x2 = s * (g_wide_w - view_pad_right) - 1;
    t.clip_y1 = s * g_clip_y1;
    t.clip_y2 = s * g_clip_y2 + s - 1;
    return t;
}

// Rebases x to the current buffer and moves it past the left margin. With base 320, margin 53 and
// no shift, x = 330 lands in column 63. The result is unscaled; callers multiply by g_scale.
int wide_x_1x(int x) { return x + g_wide_off + view_shift - g_wide_cur_base; }

bool wide_stretch_applies() {
    // Requiring the two margins to be narrower than the surface keeps the inner width positive,
    // and wide_stretch_x divides by it.
    return g_ws_bd_stretch_on && g_wide_w > 0 && 2 * g_wide_off < g_wide_w && psx_ws_prim_in_backdrop() != 0;
}

int wide_stretch_x(int x) {
    const int inner = g_wide_w - 2 * g_wide_off;
    const double c = (double)g_wide_cur_base + (double)(inner / 2);
    // A percentage below 1 selects the factor that makes the inner area fill the surface. For
    // width 426, margin 53 and base 0, inner is 320 and k is 1.33125, so x = 0 becomes 160 - 213 =
    // -53, which the margin then moves to column 0.
    const double k = g_ws_bd_stretch_pct >= 1 ? (double)g_ws_bd_stretch_pct / 100.0 : (double)g_wide_w / (double)inner;
    return (int)round_half_away(c + ((double)x - c) * k);
}

void wide_vertices(const int* x, const int* y, int* wx, int* wy) {
    const int s = g_scale;
    const int shift = g_wide_off + view_shift - g_wide_cur_base;
    // Stretching is confined to integer vertices; precise ones take the shift alone.
    const bool stretch = !g_precise_valid && wide_stretch_applies();
    for (int i = 0; i < 3; i++) {
        if (g_precise_valid) {
            // Precise coordinates have 16 fraction bits, so the shift is raised to match. It goes
            // through uint32_t because the shift can be negative.
            wx[i] = precise_to_surface(g_precise_x16[i] + (int32_t)((uint32_t)shift << 16), s);
            wy[i] = precise_to_surface(g_precise_y16[i], s);
        } else {
            wx[i] = s * ((stretch ? wide_stretch_x(x[i]) : x[i]) + shift);
            wy[i] = s * y[i];
        }
    }
}

void wide_put_block_opaque(int x, int y, uint16_t colour) {
    if (!has_wide_target()) return;
    const RasterTarget t = wide_target();
    const int s = g_scale;
    // One unscaled pixel covers s by s surface pixels. The 64-bit origin keeps the scaling from
    // overflowing for far-off coordinates, and each pixel is then tested against both the surface
    // and the clip area.
    const int64_t bx = (int64_t)wide_x_1x(x) * s, by = (int64_t)y * s;
    for (int i = 0; i < s; i++) {
        const int64_t py = by + i;
        if (py < 0 || py >= t.height || py < t.clip_y1 || py > t.clip_y2) continue;
        for (int j = 0; j < s; j++) {
            const int64_t px = bx + j;
            if (px < 0 || px >= t.width || px < t.clip_x1 || px > t.clip_x2) continue;
            store_plain(&t.pixels[(size_t)py * t.width + (size_t)px], colour);
        }
    }
}

}  // namespace Kelvane

using namespace Kelvane;

extern "C" void sw_wide_configure(int width, int margin) {
    // An unchanged width keeps the surfaces and their contents, since the margin has no part in
    // their size. Any other width frees them all, and the target must be set again before drawing.
    if (width > 0 && width == g_wide_w) {
        g_wide_off = margin;
        return;
    }
    wide_free_all();
    g_wide_w = width > 0 ? width : 0;
    g_wide_off = width > 0 ? margin : 0;
}

extern "C" int sw_wide_set_view(int enabled, int shift, int pad_left, int pad_right) {
    // Zeroing the values of a disabled view makes repeated disable calls compare equal whatever
    // arguments they pass, so the return value of 1 reports a real change.
    if (!enabled) shift = pad_left = pad_right = 0;
    const int on = enabled ? 1 : 0;
    if (on == view_enabled && shift == view_shift && pad_left == view_pad_left && pad_right == view_pad_right) return 0;
    view_enabled = on;
    view_shift = shift;
    view_pad_left = pad_left;
    view_pad_right = pad_right;
    return 1;
}

extern "C" uint16_t* sw_wide_set_target(int key) {
    g_wide_cur = wide_surf_for(key);
    g_wide_cur_base = key;
    return g_wide_cur;
}

extern "C" int sw_wide_disable_target(void) {
    // The surface stays in its slot with its pixels, and selecting the same key later resumes it.
    g_wide_cur = nullptr;
    return 1;
}

extern "C" int sw_wide_width(void) { return g_wide_w; }

namespace {

// Rows max(s*y, 0) .. min(s*(y + h), 512s) - 1 of a surface.
bool surface_rows(int y, int h, int* r0, int* r1) {
    const int64_t s = g_scale;
    // Computed in 64 bits before clamping, so the narrowing to int below is exact. At scale 2, y =
    // -8 and h = 16 give -16 and 16, clamped to rows 0 up to but excluding 16.
    int64_t a = s * y, b = s * ((int64_t)y + h);
    if (a < 0) a = 0;
    if (b > 512 * s) b = 512 * s;
    *r0 = (int)a;
    *r1 = (int)b;
    return a < b;
}

void fill_span(uint16_t* row, int x0, int x1, uint16_t colour) {
    for (int x = x0; x < x1; x++) row[x] = colour;
}

}  // namespace

extern "C" int sw_wide_clear(int key, int y, int h, uint16_t colour) {
    uint16_t* surf = wide_surf_for(key);
    if (!surf) return 0;
    int r0, r1;
    // An empty row range still counts as success; 0 is returned when there is no surface.
    if (!surface_rows(y, h, &r0, &r1)) return 1;
    const int w = g_wide_w * g_scale;
    for (int r = r0; r < r1; r++) fill_span(surf + (size_t)r * w, 0, w, colour);
    return 1;
}

extern "C" void sw_wide_clear_margins(int key, int y, int h, uint16_t colour, int flags) {
    const int s = g_scale;
    const int m = s * g_wide_off, w = s * g_wide_w;
    // Tested before wide_surf_for so that a layout without usable margins does not take up a slot.
    if (m <= 0 || 2 * m >= w) return;
    uint16_t* surf = wide_surf_for(key);
    if (!surf) return;
    int r0, r1;
    if (!surface_rows(y, h, &r0, &r1)) return;
    for (int r = r0; r < r1; r++) {
        uint16_t* row = surf + (size_t)r * w;
        // Bit 0 of flags selects the left margin and bit 1 the right; the 4:3 area between them is
        // left untouched.
        if (flags & 1) fill_span(row, 0, m, colour);
        if (flags & 2) fill_span(row, w - m, w, colour);
    }
}

extern "C" int sw_render_wide_display(uint32_t* out, int pitch, int key, int y, int h) {
    const uint16_t* surf = find_surface(key);
    if (!surf || g_wide_w <= 0 || !out || h <= 0) return 0;
    const int s = g_scale;
    const int w = g_wide_w * s, rows = 512 * s;
    for (int i = 0; i < h * s; i++) {
        int r = y * s + i;
        // Rows outside the surface repeat its nearest edge row. At scale 1, y = 500 and h = 20
        // show rows 500 to 511, then row 511 eight more times.
        r = r < 0 ? 0 : (r > rows - 1 ? rows - 1 : r);
        const uint16_t* line = surf + (size_t)r * w;
        // pitch is in bytes, hence the step through uint8_t.
        uint32_t* o = (uint32_t*)((uint8_t*)out + (size_t)i * pitch);
        for (int j = 0; j < w; j++) o[j] = to_argb(line[j]);
    }
    return w * (h * s);
}

extern "C" int sw_wide_dump_full(uint32_t* out, int capacity, int* out_w, int* out_h, int key) {
    const uint16_t* surf = find_surface(key);
    if (!surf || g_wide_w <= 0 || !out) return 0;
    const size_t n = surface_pixels();
    if (capacity < 0 || (size_t)capacity < n) return 0;
    for (size_t i = 0; i < n; i++) out[i] = to_argb(surf[i]);
    if (out_w) *out_w = g_wide_w * g_scale;
    if (out_h) *out_h = 512 * g_scale;
    return (int)n;
}

extern "C" int sw_wide_feedback_rect(int src_key, int sx, int sy, int dx, int dy, int w, int h, int r, int g, int b,
                                     int raw, int mode) {
    const uint16_t* src = find_surface(src_key);
    // Source and destination must be different surfaces, because the copy reads and writes pixel
    // by pixel.
    if (g_wide_w <= 0 || !src || !g_wide_cur || w <= 0 || h <= 0 || src == g_wide_cur) return 0;
    const int saved_on = g_semi_trans_enabled, saved_mode = g_semi_trans_mode;
    // A negative mode draws opaque. put_textured works under these globals, so they are saved
    // above and restored after the loops.
    g_semi_trans_enabled = mode >= 0;
    if (mode >= 0) g_semi_trans_mode = mode;
    const RasterTarget t = wide_target();
    const int s = g_scale;
    const int64_t sw = (int64_t)g_wide_w * s, rows = 512LL * s;
    const int64_t src_x0 = (int64_t)s * ((int64_t)sx + g_wide_off + view_shift - src_key);
    const int64_t dst_x0 = (int64_t)s * ((int64_t)dx + g_wide_off + view_shift - g_wide_cur_base);
    for (int64_t i = 0; i < (int64_t)h * s; i++) {
        const int64_t srow = (int64_t)sy * s + i;
        if (srow < 0 || srow >= rows) continue;
        const int64_t drow = (int64_t)dy * s + i;
        for (int64_t n = 0; n < (int64_t)w * s; n++) {
            const int64_t scol = src_x0 + n;
            if (scol < 0 || scol >= sw) continue;
            const uint16_t p = src[srow * sw + scol];
            // Zero pixels are transparent, so areas never drawn since allocation leave the
            // destination alone.
            if (p == 0) continue;
            const int64_t dcol = dst_x0 + n;
            if (dcol < INT32_MIN || dcol > INT32_MAX || drow < INT32_MIN || drow > INT32_MAX) continue;
            put_textured(t, (int)dcol, (int)drow, (uint16_t)(p | 0x8000), r >> 3, g >> 3, b >> 3, raw);
        }
    }
    g_semi_trans_enabled = saved_on;
    g_semi_trans_mode = saved_mode;
    return 1;
}

extern "C" void sw_wide_emit_tile(int row_base, int x, int y, int u, int v, int clut_x, int clut_y, int texpage,
                                  uint32_t colour, int semi, int mode, int raw) {
    // Each colour byte keeps its top five bits, red lowest: 0x808080 gives 16 for each. These
    // globals are set even without a wide target and are not restored afterwards.
    g_mod_r = (int)((colour >> 3) & 31);
    g_mod_g = (int)((colour >> 11) & 31);
    g_mod_b = (int)((colour >> 19) & 31);
    g_raw_texture = raw;
    g_semi_trans_enabled = semi;
    g_semi_trans_mode = mode & 3;
    if (!has_wide_target()) return;
    const int s = g_scale;
    RasterTarget t = wide_target();
    // Replaces the view's padding and the current clip area with the full surface width and the
    // 240 lines starting at row_base.
    t.clip_x1 = 0;
    t.clip_x2 = g_wide_w * s - 1;
    t.clip_y1 = s * row_base;
    t.clip_y2 = s * (row_base + 240) - 1;
    raster_textured_rect(t, s * wide_x_1x(x), s * y, 16 * s, 16 * s, u, v, clut_x, clut_y, texpage);
}

extern "C" void sw_wide_power_on_reset(void) {
    wide_free_all();
    g_wide_w = g_wide_off = 0;
    g_wide_cur_base = 0;
    view_enabled = view_shift = view_pad_left = view_pad_right = 0;
    s_wide_refuse_alloc = 0;
}

extern "C" void sw_wide_refuse_alloc_for_test(int on) { s_wide_refuse_alloc = on; }
