// Software rasteriser: flat, textured and scaled textured rectangles.
#include "runtime/gpu/sw/sw_internal.h"
#include "runtime/gpu/sw/sw_tex_span.h"

namespace Kelvane {

namespace {

// Visible part [from, to] of the range start .. start + len - 1 on one axis.
inline bool clip_range(int64_t start, int64_t len, int lo, int hi, int& from, int& to) {
    // The sum is done in 64 bits so that a large start and length cannot overflow. Start -5 with
    // length 10 on 0..1023 ends at 4 and gives 0..4.
    int64_t a = start, b = start + len - 1;
    if (a < lo) a = lo;
    if (b > hi) b = hi;
    // Nothing visible, or an inverted clip area; from and to are left unset, so callers must stop
    // here.
    if (a > b) return false;
    from = (int)a;
    to = (int)b;
    return true;
}

// These four intersect the drawing area with the surface, so the row loops can index pixels
// without a further test.
inline int clip_lo_x(const RasterTarget& t) { return t.clip_x1 > 0 ? t.clip_x1 : 0; }
inline int clip_hi_x(const RasterTarget& t) { return t.clip_x2 < t.width - 1 ? t.clip_x2 : t.width - 1; }
inline int clip_lo_y(const RasterTarget& t) { return t.clip_y1 > 0 ? t.clip_y1 : 0; }
inline int clip_hi_y(const RasterTarget& t) { return t.clip_y2 < t.height - 1 ? t.clip_y2 : t.height - 1; }

// The two flags are template arguments, so the tests on them are settled at compile time and not
// repeated per pixel.
template <bool Semi, bool Check>
void flat_rect_rows(const RasterTarget& t, int x0, int x1, int y0, int y1, uint16_t colour) {
    const uint16_t setbit = g_mask_set_bit ? 0x8000 : 0;
    const int mode = g_semi_trans_mode;
    // Bit 15 of the incoming colour is dropped; in the result it comes from setbit alone, since
    // blend_pixels also clears it.
    const uint16_t c = colour & 0x7FFF;
    for (int y = y0; y <= y1; y++) {
        uint16_t* line = t.pixels + (size_t)y * t.width;
        for (int x = x0; x <= x1; x++) {
            const uint16_t d = line[x];
            // Tested against the old pixel before blending, so a protected pixel keeps its value.
            if (Check && (d & 0x8000)) continue;
            uint16_t p = c;
            if (Semi) p = blend_pixels(d, p, mode);
            line[x] = (uint16_t)(p | setbit);
        }
        // Does nothing unless the target is VRAM itself and tracking is on.
        mark_vram_row(t, y);
    }
}

}  // namespace

// Position and size are in pixels of the target, so callers multiply by the scale first.
void raster_flat_rect(const RasterTarget& t, int x, int y, int w, int h, uint16_t colour) {
    if (!t.pixels || w <= 0 || h <= 0) return;
    int x0, x1, y0, y1;
    if (!clip_range(x, w, clip_lo_x(t), clip_hi_x(t), x0, x1)) return;
    if (!clip_range(y, h, clip_lo_y(t), clip_hi_y(t), y0, y1)) return;
    const bool semi = g_semi_trans_enabled != 0, check = g_mask_check_bit != 0;
    if (semi)
        check ? flat_rect_rows<true, true>(t, x0, x1, y0, y1, colour)
              : flat_rect_rows<true, false>(t, x0, x1, y0, y1, colour);
    else
        check ? flat_rect_rows<false, true>(t, x0, x1, y0, y1, colour)
              : flat_rect_rows<false, false>(t, x0, x1, y0, y1, colour);
}

namespace {

// The plain per-pixel path: one texel fetch and one store per pixel, in order.
// Used where the rectangle draws over its own texture or CLUT, and by tests.
template <int Depth, int Blend, bool Mod>
void textured_rect_reference(const RasterTarget& t, int x, int y, int x0, int x1, int y0, int y1, int u, int v,
                             const SwTexSource& src) {
    // One texel covers s by s target pixels: x, y, w and h arrive scaled, u and v do not.
    const int s = t.scale > 0 ? t.scale : 1;
    const int mr = g_mod_r, mg = g_mod_g, mb = g_mod_b;
    const uint16_t setbit = g_mask_set_bit ? 0x8000 : 0;
    const bool check = g_mask_check_bit != 0;
    // Texel column and position inside its s-pixel run at the first visible pixel.
    // 64-bit offsets: only the low 8 bits of a texel coordinate matter.
    const int64_t j0 = (int64_t)x0 - x;
    // Clipping must not shift the texture. With s = 4, x = -6, x0 = 0 and u = 10, j0 is 6, so
    // drawing starts at texel 11 with two of its four pixels already passed. clip_range keeps x0
    // at or above x, so j0 is not negative.
    const int u0 = (int)(((int64_t)u + j0 / s) & 255), sub0 = (int)(j0 % s);
    for (int py = y0; py <= y1; py++) {
        const int tv = (int)(((int64_t)v + ((int64_t)py - y) / s) & 255);
        uint16_t* line = t.pixels + (size_t)py * t.width;
        int tu = u0, sub = sub0;
        for (int px = x0; px <= x1; px++) {
            // Fetch and store alternate, so a pixel drawn over the texture or CLUT is seen by
            // later fetches. Reading a row ahead would change the picture.
            store_tex_t<Blend, Mod>(&line[px], fetch_t<Depth>(src, tu & 255, tv), mr, mg, mb, setbit, check);
            if (++sub == s) {
                sub = 0;
                tu++;
            }
        }
        mark_vram_row(t, py);
    }
}

// Texture column addresses (and, 4-bit, nibble select masks) of n target
// columns, starting at texel u0 with sub0 of its s pixels already passed, in
// the form address8 gives.
template <int Depth>
void rect_columns(const SwTexture& tx, int u0, int sub0, int s, int n, uint32_t* col, uint16_t* sel) {
    int tu = u0, sub = sub0;
    for (int j = 0; j < n; j++) {
        // Applies the texture window after wrapping the column to 0..255.
        const uint32_t uw = (((uint32_t)tu & 255u) & tx.u_and) | tx.u_or;
        const uint32_t c = (tx.xbase + (Depth == 0 ? uw >> 2 : (Depth == 1 ? uw >> 1 : uw))) & 1023u;
        if constexpr (Depth == 0) {
            // For 4-bit and 8-bit textures col counts bytes, for 15-bit it counts pixels. With
            // xbase 64, window-adjusted columns 6 and 7 both give c = 65 and byte 131; sel tells
            // the two nibbles apart, 0 for column 6 and 0xFFFF for column 7.
            col[j] = (c << 1) | ((uw >> 1) & 1u);
            sel[j] = (uw & 1u) ? 0xFFFF : 0;
        } else if constexpr (Depth == 1)
            col[j] = (c << 1) | (uw & 1u);
        else
            col[j] = c;
        if (++sub == s) {
            sub = 0;
            tu++;
        }
    }
    // The texel fetch is asked for a count rounded up to 8, so the spare entries need valid
    // addresses: n = 13 fills 13 to 15. This requires k_tex_run to be a multiple of 8, or a full
    // strip would overrun the arrays.
    for (int j = n; j < ((n + 7) & ~7); j++) {
        col[j] = 0;
        sel[j] = 0;
    }
}

// Strips of up to k_tex_run columns: the columns' texture addresses are worked
// out once per strip, the texels once per texture row, and every target row
// of the strip is one store run.
template <int Depth>
void textured_rect_strips(const RasterTarget& t, int x, int y, int x0, int x1, int y0, int y1, int u, int v,
                          const SwTexture& tx, SwTexStoreFn store, const SwStoreArgs& base_args) {
    const int s = t.scale > 0 ? t.scale : 1;
    alignas(16) uint32_t col[k_tex_run];
    alignas(16) uint16_t sel[k_tex_run], tex[k_tex_run];
    // A private copy, because tex must point at this call's buffer. The pointer stays put while
    // the buffer is refilled for new texture rows.
    SwStoreArgs args = base_args;
    args.tex = tex;
    for (int sx = x0; sx <= x1; sx += k_tex_run) {
        const int n = x1 - sx + 1 < k_tex_run ? x1 - sx + 1 : k_tex_run;
        // 64-bit offsets: only the low 8 bits of a texel coordinate matter.
        const int64_t j0 = (int64_t)sx - x;
        // The column state is worked out again from the unclipped x for this strip, so a texel
        // split between two strips carries on at the right pixel.
        rect_columns<Depth>(tx, (int)(((int64_t)u + j0 / s) & 255), (int)(j0 % s), s, n, col, sel);
        // No texture row is -1, so the first target row of a strip fetches. It is reset per strip
        // because the columns differ.
        int fetched_v = -1;
        for (int py = y0; py <= y1; py++) {
            const int tv = (int)(((int64_t)v + ((int64_t)py - y) / s) & 255);
            // At scale 4, up to four target rows in succession share one fetch. That holds only
            // while the stores leave the texture unchanged, which is why the caller sends
            // overlapping draws to the reference path.
            if (tv != fetched_v) {
                const uint32_t vw = (((uint32_t)tv & tx.v_and) | tx.v_or);
                // The shift matches the units of col: 1024 pixels per row for 15-bit, 2048 bytes
                // for the other depths.
                fetch_run_texels<Depth>(tx, (tx.ybase + vw) << (Depth == 2 ? 10 : 11), col, sel, (n + 7) & ~7, tex);
                fetched_v = tv;
            }
            // Stores n pixels, not the rounded count, so the padding columns are not drawn.
            store(t.pixels + (size_t)py * t.width + sx, n, args);
            mark_vram_row(t, py);
        }
    }
}

}  // namespace

// Clips once, then takes one of three paths: bilinear sampling when the filter is on, the
// per-pixel reference path when draw and texture may overlap, and strips otherwise.
void raster_textured_rect(const RasterTarget& t, int x, int y, int w, int h, int u, int v, int clut_x, int clut_y,
                          int texpage) {
    if (!t.pixels || !g_vram || w <= 0 || h <= 0) return;
    int x0, x1, y0, y1;
    if (!clip_range(x, w, clip_lo_x(t), clip_hi_x(t), x0, x1)) return;
    if (!clip_range(y, h, clip_lo_y(t), clip_hi_y(t), y0, y1)) return;
    const SwTexSource src = tex_source(texpage, clut_x, clut_y);
    const int s = t.scale > 0 ? t.scale : 1;
    if (g_texture_filter) {
        const int mr = g_mod_r, mg = g_mod_g, mb = g_mod_b, raw = g_raw_texture;
        // Moves the sample towards the middle of the target pixel: 0.484375 at scale 1, 0.109375
        // at scale 4.
        const float o = filter_offset(s);
        for (int py = y0; py <= y1; py++) {
            // Offsets count from the unclipped corner, so a partly hidden rectangle keeps its
            // texture in place.
            const int64_t i = (int64_t)py - y;
            uint16_t* line = t.pixels + (size_t)py * t.width;
            for (int px = x0; px <= x1; px++) {
                const int64_t j = (int64_t)px - x;
                const uint16_t texel = tex_fetch_bilinear(src, (float)u + (float)j / (float)s + o,
                                                          (float)v + (float)i / (float)s + o);
                store_textured(&line[px], texel, mr, mg, mb, raw);
            }
            mark_vram_row(t, py);
        }
        return;
    }
    // False for raw texels and for a neutral 16, 16, 16, where multiplying would change nothing.
    const bool mod = needs_modulation(g_mod_r, g_mod_g, g_mod_b, g_raw_texture);
    // Must be decided before the strips are used, since they read a run of texels ahead of the
    // stores.
    if (g_sw_textured_reference || sw_texture_hazard(t, texpage, clut_x, clut_y, x0, y0, x1, y1)) {
        with_tex_variant(src.depth, blend_variant(), mod, [&](auto d, auto b, auto m) {
            textured_rect_reference<d.value, b.value, (bool)m.value>(t, x, y, x0, x1, y0, y1, u, v, src);
        });
        return;
    }
    SwTexture tx;
    sw_texture_setup(tx, texpage, clut_x, clut_y);
    SwStoreArgs args{};
    args.fixed_r = (uint16_t)g_mod_r;
    args.fixed_g = (uint16_t)g_mod_g;
    args.fixed_b = (uint16_t)g_mod_b;
    args.setbit = g_mask_set_bit ? 0x8000 : 0;
    // One past the last pixel of the surface, not of the rectangle.
    args.end = t.pixels + (size_t)t.width * t.height;
    // The blend, modulation and mask choices are fixed for the whole rectangle, so the store
    // routine is picked once.
    const SwTexStoreFn store = sw_tex_store_for(blend_variant(), mod ? k_mod_fixed : k_mod_none, g_mask_check_bit != 0);
    switch (tx.depth) {
        case 0: textured_rect_strips<0>(t, x, y, x0, x1, y0, y1, u, v, tx, store, args); break;
        case 1: textured_rect_strips<1>(t, x, y, x0, x1, y0, y1, u, v, tx, store, args); break;
        default: textured_rect_strips<2>(t, x, y, x0, x1, y0, y1, u, v, tx, store, args); break;
    }
}

// Stretches the texel range u0..u1, v0..v1 over w by h target pixels, with u1 and v1 as exclusive
// ends. Unlike the unscaled version, it does not need the size to be a multiple of the texel
// count.
void raster_textured_rect_scaled(const RasterTarget& t, int x, int y, int w, int h, int u0, int v0, int u1,
                                 int v1, int clut_x, int clut_y, int texpage) {
    if (!t.pixels || !g_vram || w <= 0 || h <= 0) return;
    int x0, x1, y0, y1;
    if (!clip_range(x, w, clip_lo_x(t), clip_hi_x(t), x0, x1)) return;
    if (!clip_range(y, h, clip_lo_y(t), clip_hi_y(t), y0, y1)) return;
    const SwTexSource src = tex_source(texpage, clut_x, clut_y);
    const int mr = g_mod_r, mg = g_mod_g, mb = g_mod_b, raw = g_raw_texture;
    const bool filter = g_texture_filter != 0;
    const float o = filter_offset(t.scale > 0 ? t.scale : 1);
    // Signed and 64-bit, so a reversed range mirrors the texture and the products below do not
    // overflow. With u0 = 8, u1 = 0 and w = 8, the columns read 8 down to 1.
    const int64_t du = (int64_t)u1 - u0, dv = (int64_t)v1 - v0;
    for (int py = y0; py <= y1; py++) {
        const int64_t i = (int64_t)py - y;
        // With v0 = 0, v1 = 4 and h = 8, row 5 gives 20 / 8 = 2. The early return keeps h from
        // being zero.
        const int tv = (int)((v0 + (dv * i) / h) & 255);
        for (int px = x0; px <= x1; px++) {
            const int64_t j = (int64_t)px - x;
            uint16_t texel;
            if (filter)
                texel = tex_fetch_bilinear(src, (float)u0 + (float)(j * du) / (float)w + o,
                                           (float)v0 + (float)(i * dv) / (float)h + o);
            else
                texel = tex_fetch(src, (int)((u0 + (j * du) / w) & 255), tv);
            // put_textured marks dirty rows itself, so this loop has no mark_vram_row.
            put_textured(t, px, py, texel, mr, mg, mb, raw);
        }
    }
}

}  // namespace Kelvane

using namespace Kelvane;

// Draws the same rectangle on up to three targets, each with its own scaling and horizontal
// mapping.
extern "C" void sw_draw_flat_rect(int x, int y, int w, int h, uint16_t colour) {
    raster_flat_rect(vram_target(), x, y, w, h, colour);
    if (has_hr_target()) {
        const int s = g_scale;
        raster_flat_rect(hr_target(), s * x, s * y, s * w, s * h, colour);
    }
    if (has_wide_target()) {
        const int s = g_scale;
        const RasterTarget t = wide_target();
        // Width at 1x between the two margins of the wide surface.
        const int inner = g_wide_w - 2 * g_wide_off;
        // A rectangle spanning the whole inner width is extended over both margins. With g_wide_w
        // 428, g_wide_off 54 and base 0, inner is 320: x = 0, w = 320 fills all 428 columns, while
        // x = 1 does not qualify.
        if (inner > 0 && x <= g_wide_cur_base && (int64_t)x + w - g_wide_cur_base >= inner) {
            raster_flat_rect(t, 0, s * y, s * g_wide_w, s * h, colour);
        } else if (wide_stretch_applies()) {
            // Both edges are mapped and then subtracted, so rectangles that touch at 1x still
            // share an edge after the stretch.
            const int a = wide_x_1x(wide_stretch_x(x)), b = wide_x_1x(wide_stretch_x(x + w));
            raster_flat_rect(t, s * a, s * y, s * (b - a), s * h, colour);
        } else {
            raster_flat_rect(t, s * wide_x_1x(x), s * y, s * w, s * h, colour);
        }
    }
}

extern "C" void sw_draw_textured_rect(int x, int y, int w, int h, int u, int v, int clut_x, int clut_y,
                                      int texpage) {
    // Must come before the raster calls: the bounds are shared state for the filtered fetch, and
    // one setting in texel units serves all the targets.
    if (g_texture_filter) uv_bounds_rect(u, v, u + w, v + h, g_uv_lim);
    raster_textured_rect(vram_target(), x, y, w, h, u, v, clut_x, clut_y, texpage);
    if (has_hr_target()) {
        const int s = g_scale;
        raster_textured_rect(hr_target(), s * x, s * y, s * w, s * h, u, v, clut_x, clut_y, texpage);
    }
    if (has_wide_target()) {
        const int s = g_scale;
        // A stretched width need not be a multiple of w, so this case uses the scaled routine with
        // the ends u + w and v + h.
        if (wide_stretch_applies()) {
            const int a = wide_x_1x(wide_stretch_x(x)), b = wide_x_1x(wide_stretch_x(x + w));
            raster_textured_rect_scaled(wide_target(), s * a, s * y, s * (b - a), s * h, u, v, u + w, v + h, clut_x,
                                        clut_y, texpage);
        } else {
            raster_textured_rect(wide_target(), s * wide_x_1x(x), s * y, s * w, s * h, u, v, clut_x, clut_y,
                                 texpage);
        }
    }
}

extern "C" void sw_draw_textured_rect_scaled(int x, int y, int w, int h, int u0, int v0, int u1, int v1,
                                             int clut_x, int clut_y, int texpage) {
    // Leaves before the shared texture bounds are changed for a rectangle that draws nothing.
    if (w <= 0 || h <= 0) return;
    if (g_texture_filter) uv_bounds_rect(u0, v0, u1, v1, g_uv_lim);
    raster_textured_rect_scaled(vram_target(), x, y, w, h, u0, v0, u1, v1, clut_x, clut_y, texpage);
    if (has_hr_target()) {
        const int s = g_scale;
        // Only the screen rectangle is scaled; the texel range stays the same, so the larger
        // surface samples it more finely.
        raster_textured_rect_scaled(hr_target(), s * x, s * y, s * w, s * h, u0, v0, u1, v1, clut_x, clut_y,
                                    texpage);
    }
    if (has_wide_target()) {
        const int s = g_scale;
        // Plain and stretched edges end in the same call, because the scaled routine accepts any
        // width; if b is not above a, it draws nothing.
        int a = wide_x_1x(x), b = wide_x_1x(x + w);
        if (wide_stretch_applies()) {
            a = wide_x_1x(wide_stretch_x(x));
            b = wide_x_1x(wide_stretch_x(x + w));
        }
        raster_textured_rect_scaled(wide_target(), s * a, s * y, s * (b - a), s * h, u0, v0, u1, v1, clut_x, clut_y,
                                    texpage);
    }
}
