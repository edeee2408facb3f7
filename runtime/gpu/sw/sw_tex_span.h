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
};

// Fills tx for this page and CLUT from the 1x VRAM.
void sw_texture_setup(SwTexture& tx, int texpage, int clut_x, int clut_y);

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

// Texel addresses: 15-bit pages give the VRAM halfword; 8-bit pages the byte
// that holds the CLUT index; 4-bit pages the halfword, with the shift that
// brings the index to bit 0 kept above it (bits 20 and up).
constexpr uint32_t k_nibble_shift_pos = 20;
constexpr uint32_t k_halfword_mask = (1u << k_nibble_shift_pos) - 1u;

// Addresses of four texel coordinate pairs (already 0..255), window applied.
template <int Depth, bool Window>
__attribute__((always_inline)) inline __m128i tex_address4(const SwTexture& tx, __m128i u, __m128i v) {
    if constexpr (Window) {
        u = _mm_or_si128(_mm_and_si128(u, _mm_set1_epi32((int)tx.u_and)), _mm_set1_epi32((int)tx.u_or));
        v = _mm_or_si128(_mm_and_si128(v, _mm_set1_epi32((int)tx.v_and)), _mm_set1_epi32((int)tx.v_or));
    }
    // ybase + v stays below 512, so the row needs no wrap.
    const __m128i row = _mm_slli_epi32(_mm_add_epi32(v, _mm_set1_epi32((int)tx.ybase)), 10);
    const __m128i col = Depth == 0 ? _mm_srli_epi32(u, 2) : (Depth == 1 ? _mm_srli_epi32(u, 1) : u);
    const __m128i addr =
        _mm_or_si128(row, _mm_and_si128(_mm_add_epi32(col, _mm_set1_epi32((int)tx.xbase)), _mm_set1_epi32(1023)));
    if constexpr (Depth == 0)
        return _mm_or_si128(addr, _mm_slli_epi32(_mm_and_si128(u, _mm_set1_epi32(3)), k_nibble_shift_pos + 2));
    if constexpr (Depth == 1) return _mm_or_si128(_mm_slli_epi32(addr, 1), _mm_and_si128(u, _mm_set1_epi32(1)));
    return addr;
}

// One texel from its address.
template <int Depth>
__attribute__((always_inline)) inline uint16_t tex_at(const SwTexture& tx, uint32_t a) {
    if constexpr (Depth == 0) return tx.clut[(tx.vram[a & k_halfword_mask] >> (a >> k_nibble_shift_pos)) & 15u];
    if constexpr (Depth == 1) return tx.clut[((const uint8_t*)tx.vram)[a]];
    return tx.vram[a];
}

// Addresses of eight coordinate pairs (two groups of four) into addr[0..7].
template <int Depth, bool Window>
__attribute__((always_inline)) inline void address8(const SwTexture& tx, __m128i u0, __m128i v0, __m128i u1,
                                                    __m128i v1, uint32_t* addr) {
    _mm_store_si128((__m128i*)addr, tex_address4<Depth, Window>(tx, u0, v0));
    _mm_store_si128((__m128i*)(addr + 4), tex_address4<Depth, Window>(tx, u1, v1));
}

// Texels of n addressed pixels into tex; the address of pixel i is base |
// addr[i], and n is a multiple of 8. Every iteration is independent of the
// others, so the loads of many pixels are in flight together.
template <int Depth>
inline void fetch_run_texels(const SwTexture& tx, uint32_t base, const uint32_t* addr, int n, uint16_t* tex) {
    for (int i = 0; i < n; i += 8)
        for (int k = 0; k < 8; k++) tex[i + k] = tex_at<Depth>(tx, base | addr[i + k]);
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
