// Software rasteriser: texture set-up, the texture hazard test and the store
// routines of textured spans.
#include "runtime/gpu/sw/sw_tex_span.h"

#include <cstring>

namespace Kelvane {

// Prepares textures for span drawing and writes finished runs of texels. sw_texture_setup decodes
// page, window and CLUT into an SwTexture, from which the nibble table can then be built.
// sw_texture_hazard tells whether a draw could overwrite its own texture source. sw_tex_store_for
// turns blend, modulation and mask check into one specialised store routine, so those choices are
// not tested again for each pixel.
bool g_sw_textured_reference = false;

// Reads the current texture window and VRAM pointer, so it must run again after either changes.
// The CLUT is copied, so later writes to VRAM do not alter the colours held in tx.
void sw_texture_setup(SwTexture& tx, int texpage, int clut_x, int clut_y) {
    tx.vram = g_vram;
    const int d = texpage_depth(texpage);
    // Depth 3 is handled as 2, the direct-colour case that has no CLUT.
    tx.depth = d >= 2 ? 2 : d;
    tx.ybase = (uint32_t)(texpage & 0x10) * 16u;
    tx.xbase = (uint32_t)(texpage & 0xF) * 64u;
    tx.window = g_tw_mask_x != 0 || g_tw_mask_y != 0;
    // Mask bits are cleared from the coordinate and replaced by offset bits. Mask 1 with offset 1
    // gives 247 and 8, so (u & 247) | 8 turns 3 into 11. Offset bits outside the mask are dropped.
    tx.u_and = 255u & ~(uint32_t)(g_tw_mask_x * 8);
    tx.u_or = (uint32_t)((g_tw_off_x & g_tw_mask_x) * 8);
    tx.v_and = 255u & ~(uint32_t)(g_tw_mask_y * 8);
    tx.v_or = (uint32_t)((g_tw_off_y & g_tw_mask_y) * 8);
    if (tx.depth < 2) {
        // The mask wraps the row to 0 to 511, so a clut_y of 512 reads row 0.
        const uint16_t* row = g_vram + (((uint32_t)clut_y * 1024u) & 0x7FC00u);
        const uint32_t n = tx.depth == 0 ? 16u : 256u, x = (uint32_t)clut_x & 1023u;
        // A CLUT crossing the right edge continues at column 0 of the same row: 16 entries from
        // column 1016 take 1016 to 1023, then 0 to 7. A plain copy would run into the next row.
        if (x + n <= 1024u) {
            std::memcpy(tx.clut, row + x, n * sizeof(uint16_t));
        } else {
            for (uint32_t i = 0; i < n; i++) tx.clut[i] = row[(x + i) & 1023u];
        }
    }
}

// Lets a whole texture byte index both of its texels: entry b holds the colour of the low nibble,
// entry 256 + b that of the high one. Byte 0x3A gives clut[10] and clut[3]. Needs the CLUT loaded
// by sw_texture_setup and both arrays 16-byte aligned; only the first 16 colours are used.
void sw_texture_nibble_table(SwTexture& tx) {
    const __m128i lo0 = _mm_load_si128((const __m128i*)tx.clut), lo1 = _mm_load_si128((const __m128i*)(tx.clut + 8));
    for (int h = 0; h < 16; h++) {
        _mm_store_si128((__m128i*)(tx.nibble_clut + 16 * h), lo0);
        _mm_store_si128((__m128i*)(tx.nibble_clut + 16 * h + 8), lo1);
        const __m128i hi = _mm_set1_epi16((short)tx.clut[h]);
        _mm_store_si128((__m128i*)(tx.nibble_clut + 256 + 16 * h), hi);
        _mm_store_si128((__m128i*)(tx.nibble_clut + 256 + 16 * h + 8), hi);
    }
}

namespace {

// Whether the column range [a, a + n) taken modulo 1024 meets [x0, x1].
bool columns_meet(uint32_t a, uint32_t n, int x0, int x1) {
    a &= 1023u;
    const int64_t lo = a, hi = (int64_t)a + n - 1;
    if (hi <= 1023) return lo <= x1 && hi >= x0;
    // Past column 1023 the range splits in two: 256 columns from 960 end at 1215, covering 960 to
    // 1023 and 0 to 191.
    return (lo <= x1 && 1023 >= x0) || (0 <= x1 && hi - 1024 >= x0);
}

}  // namespace

// Takes an inclusive box of pixels to be drawn. The test is cautious: it compares against the
// whole page and CLUT, not the texels really sampled, so true means an overlap is possible.
bool sw_texture_hazard(const RasterTarget& t, int texpage, int clut_x, int clut_y, int x0, int y0, int x1, int y1) {
    // Textures are read from VRAM, so a draw into another surface cannot disturb them, and an
    // empty box writes nothing.
    if (t.pixels != g_vram || x0 > x1 || y0 > y1) return false;
    const int d = texpage_depth(texpage);
    const int depth = d >= 2 ? 2 : d;
    const int ybase = (texpage & 0x10) * 16;
    const uint32_t xbase = (uint32_t)(texpage & 0xF) * 64u;
    // Widths are in 16-bit VRAM pixels: 256 texels take 64 at four per pixel, 128 at two and 256
    // at one.
    const uint32_t page_w = depth == 0 ? 64u : (depth == 1 ? 128u : 256u);
    // Rows need no wrapping, as a page ends at row 255 or 511; columns do.
    if (ybase <= y1 && ybase + 255 >= y0 && columns_meet(xbase, page_w, x0, x1)) return true;
    if (depth == 2) return false;
    const int cy = clut_y & 511;
    return cy >= y0 && cy <= y1 && columns_meet((uint32_t)clut_x, depth == 0 ? 16u : 256u, x0, x1);
}

namespace {

// Eight pixels by the textured store rules, worked out in 16-bit lanes:
// modulation, blending of texels with bit 15, mask check and set, and
// transparent texels that leave the destination alone.
template <int Blend, int ModKind, bool Check>
__attribute__((always_inline)) inline __m128i store8(__m128i d, __m128i tex, __m128i mr, __m128i mg, __m128i mb,
                                                     __m128i setbit) {
    const __m128i c31 = _mm_set1_epi16(31);
    __m128i c;
    if constexpr (ModKind == k_mod_none) {
        c = _mm_and_si128(tex, _mm_set1_epi16(0x7FFF));
    } else {
        // Modulations come in stored form: each high-half product is
        // (channel * modulation) >> 4, at most 60 before the clamp.
        const __m128i r = _mm_min_epi16(_mm_mulhi_epu16(_mm_slli_epi16(tex, 11), mr), c31);
        // Green is multiplied in place at bits 5 to 9, its modulation carrying the matching shift.
        // Channel 20 with modulation 24 gives 480 >> 4 = 30; with 31 it gives 38 and is clamped to
        // 31.
        const __m128i g = _mm_min_epi16(_mm_mulhi_epu16(_mm_and_si128(tex, _mm_set1_epi16(0x03E0)), mg), c31);
        const __m128i b = _mm_min_epi16(_mm_mulhi_epu16(_mm_and_si128(tex, _mm_set1_epi16(0x7C00)), mb), c31);
        c = _mm_or_si128(r, _mm_or_si128(_mm_slli_epi16(g, 5), _mm_slli_epi16(b, 10)));
    }
    if constexpr (Blend >= 0) {
        __m128i mixed;
        if constexpr (Blend == 0) {
            // Per-channel floor average without unpacking.
            const __m128i b15 = _mm_and_si128(d, _mm_set1_epi16(0x7FFF));
            // Shared bits plus half of the differing bits is the average. 0x7BDE clears each
            // channel's lowest bit before the shift, so it cannot fall into the channel below: 5
            // and 8 differ by 13, cut to 12, giving 6.
            mixed = _mm_add_epi16(_mm_and_si128(b15, c),
                                  _mm_srli_epi16(_mm_and_si128(_mm_xor_si128(b15, c), _mm_set1_epi16(0x7BDE)), 1));
        } else {
            const __m128i dr = _mm_and_si128(d, c31);
            const __m128i dg = _mm_and_si128(_mm_srli_epi16(d, 5), c31);
            const __m128i db = _mm_and_si128(_mm_srli_epi16(d, 10), c31);
            __m128i fr = _mm_and_si128(c, c31);
            __m128i fg = _mm_and_si128(_mm_srli_epi16(c, 5), c31);
            // No mask is needed, since c has bit 15 clear on both paths above.
            __m128i fb = _mm_srli_epi16(c, 10);
            __m128i r, g, b;
            if constexpr (Blend == 2) {
                // Saturating subtraction stops at 0, so 5 minus 9 does not wrap.
                r = _mm_subs_epu16(dr, fr);
                g = _mm_subs_epu16(dg, fg);
                b = _mm_subs_epu16(db, fb);
            } else {
                if constexpr (Blend == 3) {
                    // The quarter is floored before adding: 31 contributes 7.
                    fr = _mm_srli_epi16(fr, 2);
                    fg = _mm_srli_epi16(fg, 2);
                    fb = _mm_srli_epi16(fb, 2);
                }
                r = _mm_min_epi16(_mm_add_epi16(dr, fr), c31);
                g = _mm_min_epi16(_mm_add_epi16(dg, fg), c31);
                b = _mm_min_epi16(_mm_add_epi16(db, fb), c31);
            }
            mixed = _mm_or_si128(r, _mm_or_si128(_mm_slli_epi16(g, 5), _mm_slli_epi16(b, 10)));
        }
        // The arithmetic shift spreads bit 15 over the lane, selecting the mix for texels that
        // have it and the plain colour for the others.
        const __m128i semi = _mm_srai_epi16(tex, 15);
        c = _mm_or_si128(_mm_and_si128(semi, mixed), _mm_andnot_si128(semi, c));
    }
    const __m128i out =
        _mm_or_si128(c, _mm_or_si128(setbit, _mm_and_si128(tex, _mm_set1_epi16((short)0x8000))));
    // Tests the texel before modulation: 0x0000 is skipped, while 0x8000, or a texel darkened to
    // black, is still written.
    __m128i keep = _mm_cmpeq_epi16(tex, _mm_setzero_si128());
    // Destination pixels that already have bit 15 are protected as well.
    if constexpr (Check) keep = _mm_or_si128(keep, _mm_srai_epi16(d, 15));
    return _mm_or_si128(_mm_and_si128(keep, d), _mm_andnot_si128(keep, out));
}

// Writes n pixels in groups of eight, then a tail. tex and the per-pixel modulation arrays must be
// 16-byte aligned and readable up to the next multiple of eight, because the tail also loads a
// full group; dst may be unaligned.
template <int Blend, int ModKind, bool Check>
void store_run(uint16_t* dst, int n, const SwStoreArgs& a) {
    const uint16_t* const tex = a.tex;
    const uint16_t *const pr = a.mr, *const pg = a.mg, *const pb = a.mb;
    const __m128i setbit = _mm_set1_epi16((short)a.setbit);
    __m128i mr = _mm_set1_epi16((short)(a.fixed_r << k_mod_shift_r)),
            mg = _mm_set1_epi16((short)(a.fixed_g << k_mod_shift_g)),
            mb = _mm_set1_epi16((short)(a.fixed_b << k_mod_shift_b));
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m128i t = _mm_load_si128((const __m128i*)(tex + i));
        // A run of transparent texels leaves the destination alone.
        if (_mm_movemask_epi8(_mm_cmpeq_epi16(t, _mm_setzero_si128())) == 0xFFFF) continue;
        if constexpr (ModKind == k_mod_per_pixel) {
            mr = _mm_load_si128((const __m128i*)(pr + i));
            mg = _mm_load_si128((const __m128i*)(pg + i));
            mb = _mm_load_si128((const __m128i*)(pb + i));
        }
        const __m128i d = _mm_loadu_si128((const __m128i*)(dst + i));
        _mm_storeu_si128((__m128i*)(dst + i), store8<Blend, ModKind, Check>(d, t, mr, mg, mb, setbit));
    }
    if (i == n) return;
    const int k = n - i;
    const __m128i t = _mm_load_si128((const __m128i*)(tex + i));
    if constexpr (ModKind == k_mod_per_pixel) {
        mr = _mm_load_si128((const __m128i*)(pr + i));
        mg = _mm_load_si128((const __m128i*)(pg + i));
        mb = _mm_load_si128((const __m128i*)(pb + i));
    }
    // end is the limit that a full group of eight may not pass.
    if (dst + i + 8 <= a.end) {
        // A short tail inside the surface: lanes past the run are written
        // back as they were read.
        const __m128i d = _mm_loadu_si128((const __m128i*)(dst + i));
        const __m128i in_run = _mm_cmpgt_epi16(_mm_set1_epi16((short)k), _mm_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7));
        // Texels past the run become 0, hence transparent, so store8 keeps the destination there.
        // With k = 3 only lanes 0 to 2 can change.
        const __m128i tt = _mm_and_si128(t, in_run);
        _mm_storeu_si128((__m128i*)(dst + i), store8<Blend, ModKind, Check>(d, tt, mr, mg, mb, setbit));
    } else {
        // Near the end of the surface the tail goes through a local copy, so nothing beyond the
        // run is read or written in dst. Masking is unnecessary, as only k lanes are copied back.
        alignas(16) uint16_t tmp[8] = {0, 0, 0, 0, 0, 0, 0, 0};
        for (int j = 0; j < k; j++) tmp[j] = dst[i + j];
        const __m128i d = _mm_load_si128((const __m128i*)tmp);
        _mm_store_si128((__m128i*)tmp, store8<Blend, ModKind, Check>(d, t, mr, mg, mb, setbit));
        for (int j = 0; j < k; j++) dst[i + j] = tmp[j];
    }
}

template <int Blend, int ModKind>
SwTexStoreFn by_check(bool check) {
    return check ? store_run<Blend, ModKind, true> : store_run<Blend, ModKind, false>;
}

template <int Blend>
SwTexStoreFn by_mod(int mod_kind, bool check) {
    switch (mod_kind) {
        case k_mod_fixed: return by_check<Blend, k_mod_fixed>(check);
        case k_mod_per_pixel: return by_check<Blend, k_mod_per_pixel>(check);
        default: return by_check<Blend, k_mod_none>(check);
    }
}

}  // namespace

// Any blend outside 0 to 3 selects the opaque store. The helpers above turn the run-time values
// into template arguments, one of 5 x 3 x 2 = 30 routines.
SwTexStoreFn sw_tex_store_for(int blend, int mod_kind, bool check) {
    switch (blend) {
        case 0: return by_mod<0>(mod_kind, check);
        case 1: return by_mod<1>(mod_kind, check);
        case 2: return by_mod<2>(mod_kind, check);
        case 3: return by_mod<3>(mod_kind, check);
        default: return by_mod<-1>(mod_kind, check);
    }
}

}  // namespace Kelvane
