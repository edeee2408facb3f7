// Textured spans of the software rasteriser: what a primitive fixes once before
// its first pixel (texture page, window, CLUT copy, store routine) and the
// pieces the triangle and rectangle routines share. A span is drawn in two
// passes over a short run of pixels: the texels (and per-pixel modulation) are
// fetched into a buffer, then one store routine, chosen for the primitive's
// blending mode, modulation kind and mask rules, writes the whole run.
#pragma once
#include <emmintrin.h>

#include <cstdint>

#include "runtime/gpu/sw/sw_internal.h"

namespace Kelvane {

// Pixels per pass; buffers of this size live on the stack.
constexpr int k_tex_run = 256;

// How a run is modulated: not at all (neutral or raw), by the fixed global
// modulation, or per pixel from the modulation buffers.
enum SwModKind { k_mod_none = 0, k_mod_fixed = 1, k_mod_per_pixel = 2 };

// The texture of one primitive, resolved for one target.
struct SwTexture {
    const uint16_t* vram;
    int depth;             // 0 4-bit, 1 8-bit, 2 15-bit
    uint32_t ybase;        // 0 or 256
    uint32_t xbase;        // page x in pixels
    bool window;           // a texture window mask is set
    uint32_t u_and, u_or;  // the window as and/or masks
    uint32_t v_and, v_or;
    alignas(16) uint16_t clut[256];  // the CLUT row as it was when the primitive began
    // 4-bit triangles: the texel of each byte's low nibble (0..255) and high
    // nibble (256..511), so a texel is one lookup of its byte plus 256 if odd.
    alignas(16) uint16_t nibble_clut[512];
};

// Fills tx for this page and CLUT from the 1x VRAM.
void sw_texture_setup(SwTexture& tx, int texpage, int clut_x, int clut_y);
// Fills tx.nibble_clut from tx.clut.
void sw_texture_nibble_table(SwTexture& tx);

// Whether drawing the box (x0, y0)-(x1, y1), inclusive, into target t can
// change a texel or CLUT entry the primitive reads. Only the 1x VRAM target
// can; then texels must be fetched pixel by pixel between the stores.
bool sw_texture_hazard(const RasterTarget& t, int texpage, int clut_x, int clut_y, int x0, int y0, int x1, int y1);

// Stores n pixels at dst from the texel buffer (and, for k_mod_per_pixel, the
// three modulation buffers). Buffers are 16-byte aligned and hold n rounded up
// to 8 entries; end is one past the last pixel of the surface. The modulation
// buffers hold each 0..31 value in stored form (see k_mod_shift_r), so the store
// multiplies each channel where it lies in the texel.
struct SwStoreArgs {
    const uint16_t* tex;
    const uint16_t *mr, *mg, *mb;
    const uint16_t* end;
    uint16_t fixed_r, fixed_g, fixed_b;
    uint16_t setbit;
};
typedef void (*SwTexStoreFn)(uint16_t* dst, int n, const SwStoreArgs& a);

// The store routine for this blending variant (-1 off, else mode 0..3),
// modulation kind and mask check.
SwTexStoreFn sw_tex_store_for(int blend, int mod_kind, bool check);

// Texel addresses: 15-bit pages give the VRAM halfword; 8-bit and 4-bit pages
// the byte that holds the CLUT index. A 4-bit texel also needs which nibble of
// its byte it is: a select mask per pixel, all ones for the high nibble.

// Where a texture lies and its window, copied out of SwTexture so a loop that
// stores addresses can keep them in registers.
struct SwTexPlace {
    uint32_t ybase, xbase;
    uint32_t u_and, u_or, v_and, v_or;
};
inline SwTexPlace tex_place(const SwTexture& tx) {
    return SwTexPlace{tx.ybase, tx.xbase, tx.u_and, tx.u_or, tx.v_and, tx.v_or};
}

// Window applied to four coordinate pairs (already 0..255).
template <bool Window>
__attribute__((always_inline)) inline void tex_window4(const SwTexPlace& tx, __m128i& u, __m128i& v) {
    if constexpr (Window) {
        u = _mm_or_si128(_mm_and_si128(u, _mm_set1_epi32((int)tx.u_and)), _mm_set1_epi32((int)tx.u_or));
        v = _mm_or_si128(_mm_and_si128(v, _mm_set1_epi32((int)tx.v_and)), _mm_set1_epi32((int)tx.v_or));
    }
}

// Addresses of four windowed texel coordinate pairs.
// Wrap is false when the page's columns stay left of x = 1024, which every
// 4-bit page does; then the address is a plain sum.
template <int Depth, bool Wrap>
__attribute__((always_inline)) inline __m128i tex_address4(const SwTexPlace& tx, __m128i u, __m128i v) {
    if constexpr (Depth == 0 || !Wrap) {
        // The byte (4-bit: u / 2, 8-bit: u) or halfword (u) of the texel in the
        // row of the page.
        constexpr int row_shift = Depth == 2 ? 10 : 11;
        const __m128i page = _mm_set1_epi32((int)((tx.ybase << row_shift) + tx.xbase * (Depth == 2 ? 1u : 2u)));
        const __m128i col = Depth == 0 ? _mm_srli_epi32(u, 1) : u;
        return _mm_add_epi32(_mm_add_epi32(_mm_slli_epi32(v, row_shift), col), page);
    }
    // ybase + v stays below 512, so the row needs no wrap.
    const __m128i row = _mm_slli_epi32(_mm_add_epi32(v, _mm_set1_epi32((int)tx.ybase)), 10);
    const __m128i col = Depth == 1 ? _mm_srli_epi32(u, 1) : u;
    const __m128i addr =
        _mm_or_si128(row, _mm_and_si128(_mm_add_epi32(col, _mm_set1_epi32((int)tx.xbase)), _mm_set1_epi32(1023)));
    if constexpr (Depth == 1) return _mm_or_si128(_mm_slli_epi32(addr, 1), _mm_and_si128(u, _mm_set1_epi32(1)));
    return addr;
}

// Whether the columns of a page of this depth at xbase run past x = 1023.
inline bool tex_page_wraps(int depth, uint32_t xbase) {
    return xbase + (depth == 0 ? 64u : (depth == 1 ? 128u : 256u)) > 1024u;
}

// Addresses of eight coordinate pairs (two groups of four) into addr[0..7]
// and, for 4-bit pages, their nibble_clut halves (0 or 256) into half[0..7].
template <int Depth, bool Window, bool Wrap>
__attribute__((always_inline)) inline void address8(const SwTexPlace& tx, __m128i u0, __m128i v0, __m128i u1,
                                                    __m128i v1, uint32_t* addr, uint32_t* half) {
    tex_window4<Window>(tx, u0, v0);
    tex_window4<Window>(tx, u1, v1);
    _mm_store_si128((__m128i*)addr, tex_address4<Depth, Wrap>(tx, u0, v0));
    _mm_store_si128((__m128i*)(addr + 4), tex_address4<Depth, Wrap>(tx, u1, v1));
    if constexpr (Depth == 0) {
        _mm_store_si128((__m128i*)half, _mm_slli_epi32(_mm_and_si128(u0, _mm_set1_epi32(1)), 8));
        _mm_store_si128((__m128i*)(half + 4), _mm_slli_epi32(_mm_and_si128(u1, _mm_set1_epi32(1)), 8));
    }
}

// Texels of n addressed pixels into tex; the address of pixel i is base |
// addr[i], and n is a multiple of 8. Every iteration of a pass is independent
// of the others, so the loads of many pixels are in flight together. 4-bit
// texels gather eight bytes into a register, pick their nibbles there (by sel,
// without a variable shift) and look the eight up in the CLUT.
template <int Depth>
inline void fetch_run_texels(const SwTexture& tx, uint32_t base, const uint32_t* addr, const uint16_t* sel, int n,
                             uint16_t* tex) {
    const uint8_t* const bytes = (const uint8_t*)tx.vram;
    if constexpr (Depth == 0) {
        for (int i = 0; i < n; i += 8) {
            const uint32_t* a = addr + i;
            // Two chains of four inserts, joined at the end.
            __m128i lo = _mm_cvtsi32_si128(bytes[base | a[0]]), hi = _mm_setzero_si128();
            lo = _mm_insert_epi16(lo, bytes[base | a[1]], 1);
            hi = _mm_insert_epi16(hi, bytes[base | a[4]], 4);
            lo = _mm_insert_epi16(lo, bytes[base | a[2]], 2);
            hi = _mm_insert_epi16(hi, bytes[base | a[5]], 5);
            lo = _mm_insert_epi16(lo, bytes[base | a[3]], 3);
            hi = _mm_insert_epi16(hi, bytes[base | a[6]], 6);
            hi = _mm_insert_epi16(hi, bytes[base | a[7]], 7);
            const __m128i w = _mm_or_si128(lo, hi);
            const __m128i s = _mm_load_si128((const __m128i*)(sel + i));
            const __m128i nib = _mm_and_si128(_mm_or_si128(_mm_and_si128(s, _mm_srli_epi16(w, 4)), _mm_andnot_si128(s, w)),
                                              _mm_set1_epi16(15));
            tex[i + 0] = tx.clut[_mm_extract_epi16(nib, 0)];
            tex[i + 1] = tx.clut[_mm_extract_epi16(nib, 1)];
            tex[i + 2] = tx.clut[_mm_extract_epi16(nib, 2)];
            tex[i + 3] = tx.clut[_mm_extract_epi16(nib, 3)];
            tex[i + 4] = tx.clut[_mm_extract_epi16(nib, 4)];
            tex[i + 5] = tx.clut[_mm_extract_epi16(nib, 5)];
            tex[i + 6] = tx.clut[_mm_extract_epi16(nib, 6)];
            tex[i + 7] = tx.clut[_mm_extract_epi16(nib, 7)];
        }
    } else if constexpr (Depth == 1) {
        for (int i = 0; i < n; i += 8)
            for (int k = 0; k < 8; k++) tex[i + k] = tx.clut[bytes[base | addr[i + k]]];
    } else {
        for (int i = 0; i < n; i += 8)
            for (int k = 0; k < 8; k++) tex[i + k] = tx.vram[base | addr[i + k]];
    }
}

// Texels of n pixels of a 4-bit triangle from their byte addresses and
// nibble_clut halves; n is a multiple of 8.
inline void fetch_run_nibbles(const SwTexture& tx, const uint32_t* addr, const uint32_t* half, int n,
                              uint16_t* tex) {
    const uint8_t* const bytes = (const uint8_t*)tx.vram;
    for (int i = 0; i < n; i += 8)
        for (int k = 0; k < 8; k++) tex[i + k] = tx.nibble_clut[bytes[addr[i + k]] + half[i + k]];
}

// Shifts that put a 0..31 modulation in its stored form: the high half of
// (channel in place) * (modulation << shift) is then (channel * modulation) >> 4,
// with red taken at bits 11..15 of the texel.
constexpr int k_mod_shift_r = 1, k_mod_shift_g = 7, k_mod_shift_b = 2;

// Eight int32 lanes (two groups) of a modulation already within 0..31, as
// 16-bit lanes in stored form.
template <int Shift>
__attribute__((always_inline)) inline __m128i mod8(__m128i lo, __m128i hi) {
    return _mm_slli_epi16(_mm_packs_epi32(lo, hi), Shift);
}

// Test seam: textured triangles and rectangles take the plain per-pixel
// reference path (one texel fetch and one store per pixel, in order).
extern bool g_sw_textured_reference;

}  // namespace Kelvane
