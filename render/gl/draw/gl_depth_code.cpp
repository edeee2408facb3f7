/*
 * Packs a vertex's depth and flags into one float and unpacks them, with separate codes for
 * untextured and textured vertices. The sign selects between a rounded form up to 65535 and a
 * raw-bit form above. The two codes use opposite signs, so each decoder fits only its own encoder.
 */
#include "render/gl/draw/gl_depth_code.h"

#include <cmath>
#include <cstring>

namespace {
uint32_t bits_of(float f) {
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
}

float float_of(uint32_t u) {
    float f;
    std::memcpy(&f, &u, 4);
    return f;
}
}  // namespace

float gl_geo_depth_code(int mask, float sz, int p, int dither) {
    const float flags = float(mask ? 1 : 0) + (dither ? 262144.0f : 0.0f);
    if (!(sz > 0.0f)) return flags;
    // Mask 1, p 1 and depth 100 give 1 + 2 x 65636 = 131273. The largest sum without dither is
    // 262143, just below the dither step.
    if (sz <= 65535.0f) return flags + 2.0f * (std::round(sz) + (p ? 65536.0f : 0.0f));
    // The flags replace the three lowest mantissa bits, which costs less than 1/16 of depth near
    // 65537.
    const uint32_t b = (bits_of(sz + 2.0f) & ~7u) | (mask ? 1u : 0u) | (p ? 2u : 0u) | (dither ? 4u : 0u);
    return -float_of(b);
}

GlDepthCode gl_geo_depth_decode(float code) {
    GlDepthCode d = {};
    if (code == -1.0f) {
        d.clear = 1;
        return d;
    }
    if (code < 0.0f) {
        const uint32_t b = bits_of(-code);
        d.mask = int(b & 1);
        d.p = int((b >> 1) & 1);
        d.dither = int((b >> 2) & 1);
        d.sz = float_of(b & ~7u) - 2.0f;
        return d;
    }
    const float dither = std::floor(code / 262144.0f);
    const float rest = code - dither * 262144.0f;
    d.dither = dither > 0.0f;
    d.mask = int(std::fmod(rest, 2.0f));
    float zp = std::floor(rest / 2.0f);
    if (zp >= 65536.0f) {
        d.p = 1;
        zp -= 65536.0f;
    }
    d.sz = zp;
    return d;
}

float gl_tex_depth_code(float sz, int p) {
    if (!(sz > 0.0f)) return 1.0f;
    if (sz <= 65535.0f) return -(std::round(sz) + (p ? 65536.0f : 0.0f));
    return float_of((bits_of(sz + 2.0f) & ~7u) | (p ? 2u : 0u));
}

GlDepthCode gl_tex_depth_decode(float code) {
    GlDepthCode d = {};
    if (code == 1.0f) return d;
    if (code < 0.0f) {
        float zp = -code;
        if (zp >= 65536.0f) {
            d.p = 1;
            zp -= 65536.0f;
        }
        d.sz = zp;
        return d;
    }
    const uint32_t b = bits_of(code);
    d.p = int((b >> 1) & 1);
    d.sz = float_of(b & ~7u) - 2.0f;
    return d;
}
