// Software rasteriser: bilinear texel sampling and the textured pixel store.
#include <cmath>

#include "runtime/gpu/sw/sw_internal.h"

namespace Kelvane {

// Blends four neighbouring texels into one sample, and writes single textured pixels to a target.
// The value 0 means transparent in both places: the sampler returns it when the base texel is 0,
// and the pixel store drops it before touching the surface or its row mark.
static inline int clamp_to(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }

uint16_t tex_fetch_bilinear(const SwTexSource& s, float u, float v) {
    const float bu = std::floor(u), bv = std::floor(v);
    // The fraction is kept in 1/256 steps, so the weights below are whole numbers and their
    // products sum to 65536.
    int fu = (int)((u - bu) * 256.0f);
    int fv = (int)((v - bv) * 256.0f);
    fu = clamp_to(fu, 0, 255);
    fv = clamp_to(fv, 0, 255);
    // Coordinates far outside the page only matter modulo 256.
    const int ibu = (int)std::fmod(bu, 256.0f);
    const int ibv = (int)std::fmod(bv, 256.0f);
    int ub = ibu & 255, vb = ibv & 255;
    const bool clamp = !s.window;
    if (clamp) {
        ub = clamp_to(ub, g_uv_lim[0], g_uv_lim[2]);
        vb = clamp_to(vb, g_uv_lim[1], g_uv_lim[3]);
    }
    const uint16_t t = tex_fetch(s, ub, vb);
    if (t == 0) return 0;
    // Texel centres lie at one half, so the neighbour is the one on the nearer side. For u =
    // 10.25, fu is 64, the neighbour is 9, gu is 64 and hu is 192: three quarters of texel 10, one
    // quarter of texel 9.
    int un = fu < 128 ? ((ub - 1) & 255) : ((ub + 1) & 255);
    int vn = fv < 128 ? ((vb - 1) & 255) : ((vb + 1) & 255);
    if (clamp) {
        un = clamp_to(un, g_uv_lim[0], g_uv_lim[2]);
        vn = clamp_to(vn, g_uv_lim[1], g_uv_lim[3]);
    }
    const uint16_t tu = tex_fetch(s, un, vb);
    const uint16_t tv = tex_fetch(s, ub, vn);
    const uint16_t tuv = tex_fetch(s, un, vn);
    int gu = fu - 128 < 0 ? 128 - fu : fu - 128;
    int gv = fv - 128 < 0 ? 128 - fv : fv - 128;
    if (gu > 128) gu = 128;
    if (gv > 128) gv = 128;
    const int hu = 256 - gu, hv = 256 - gv;
    const uint16_t texel[4] = {t, tu, tv, tuv};
    int weight[4] = {hu * hv, gu * hv, hu * gv, gu * gv};
    int64_t p = 0, sr = 0, sg = 0, sb = 0, semi = 0;
    for (int i = 0; i < 4; i++) {
        // A transparent neighbour leaves both the sums and p, so the rest are averaged among
        // themselves and edges do not darken.
        if (texel[i] == 0) weight[i] = 0;
        const int w = weight[i];
        p += w;
        sr += (int64_t)w * (texel[i] & 31);
        sg += (int64_t)w * ((texel[i] >> 5) & 31);
        sb += (int64_t)w * ((texel[i] >> 10) & 31);
        if (texel[i] & 0x8000) semi += w;
    }
    // The base texel always carries weight, so p > 0.
    const int r = (int)(sr / p), g = (int)(sg / p), b = (int)(sb / p);
    uint16_t out = (uint16_t)(r | (g << 5) | (b << 10));
    // Bit 15 is set when texels holding at least half of the remaining weight have it.
    if (2 * semi >= p) out |= 0x8000;
    return out;
}

void put_textured(const RasterTarget& t, int x, int y, uint16_t texel, int mr, int mg, int mb, int raw) {
    if (!target_has(t, x, y) || texel == 0) return;
    store_textured(&t.pixels[(size_t)y * t.width + x], texel, mr, mg, mb, raw);
    mark_vram_row(t, y);
}

}  // namespace Kelvane
