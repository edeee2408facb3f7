#include "render/gl/gl_programs.h"

// A triangle covering the screen; the texture coordinate runs from (x0, y1)
// bottom-left to (x1, y0) top-right of u_uv_rect, the source being stored top
// row first.
const char* const k_gl_fullscreen_vs = R"(#version 330 core
uniform vec4 u_uv_rect;
out vec2 v_uv;
void main() {
    vec2 p = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2));
    v_uv = vec2(mix(u_uv_rect.x, u_uv_rect.z, p.x), mix(u_uv_rect.w, u_uv_rect.y, p.y));
    gl_Position = vec4(p * 2.0 - 1.0, 0.0, 1.0);
}
)";

// Filters (u_sharp): 0 one sample, 1 sharp bilinear, 2 bicubic (Catmull-Rom
// from nine linear samples), 3 area average. Then movie chroma smoothing,
// scanlines and the gamma curve.
#define KV_PRESENT_COMMON \
    "uniform float u_gamma;\n" \
    "uniform int u_scanline;\n" \
    "uniform float u_scanline_strength;\n" \
    "uniform float u_scanline_lines;\n" \
    "uniform float u_scanline_scale;\n" \
    "vec3 scanlines_and_gamma(vec3 c, float v) {\n" \
    "    if (u_scanline == 1) {\n" \
    "        float gate = clamp(u_scanline_scale - 1.0, 0.0, 1.0);\n" \
    "        if (gate > 0.0) {\n" \
    "            float beam = sin(3.14159265 * fract(v * u_scanline_lines));\n" \
    "            c *= 1.0 - u_scanline_strength * gate * (1.0 - beam);\n" \
    "        }\n" \
    "    }\n" \
    "    if (u_gamma > 0.0 && u_gamma != 1.0) c = pow(max(c, vec3(0.0)), vec3(1.0 / u_gamma));\n" \
    "    return c;\n" \
    "}\n"

const char* const k_gl_present_fs = "#version 330 core\n" KV_PRESENT_COMMON R"(
uniform sampler2D u_tex;
uniform vec4 u_uv_rect;
uniform vec2 u_tex_size;
uniform vec2 u_sharp_scale;
uniform int u_sharp;
uniform int u_chroma;
in vec2 v_uv;
out vec4 frag;

vec2 clamp_src(vec2 uv) { return clamp(uv, min(u_uv_rect.xy, u_uv_rect.zw), max(u_uv_rect.xy, u_uv_rect.zw)); }

vec3 sharp_bilinear(vec2 uv) {
    vec2 scale = max(u_sharp_scale, vec2(1.0));
    vec2 t = uv * u_tex_size;
    vec2 c = t - floor(t) - 0.5;
    vec2 band = 0.5 - 0.5 / scale;
    vec2 f = (c - clamp(c, -band, band)) * scale + 0.5;
    return texture(u_tex, clamp_src((floor(t) + f) / u_tex_size)).rgb;
}

vec3 bicubic(vec2 uv) {
    vec2 t = uv * u_tex_size;
    vec2 t1 = floor(t - 0.5) + 0.5;
    vec2 f = t - t1;
    vec2 w0 = f * (-0.5 + f * (1.0 - 0.5 * f));
    vec2 w1 = 1.0 + f * f * (-2.5 + 1.5 * f);
    vec2 w2 = f * (0.5 + f * (2.0 - 1.5 * f));
    vec2 w3 = f * f * (-0.5 + 0.5 * f);
    vec2 w12 = w1 + w2;
    vec2 p0 = (t1 - 1.0) / u_tex_size;
    vec2 p1 = (t1 + w2 / w12) / u_tex_size;
    vec2 p3 = (t1 + 2.0) / u_tex_size;
    vec3 r = vec3(0.0);
    r += (texture(u_tex, vec2(p0.x, p0.y)).rgb * w0.x + texture(u_tex, vec2(p1.x, p0.y)).rgb * w12.x +
          texture(u_tex, vec2(p3.x, p0.y)).rgb * w3.x) * w0.y;
    r += (texture(u_tex, vec2(p0.x, p1.y)).rgb * w0.x + texture(u_tex, vec2(p1.x, p1.y)).rgb * w12.x +
          texture(u_tex, vec2(p3.x, p1.y)).rgb * w3.x) * w12.y;
    r += (texture(u_tex, vec2(p0.x, p3.y)).rgb * w0.x + texture(u_tex, vec2(p1.x, p3.y)).rgb * w12.x +
          texture(u_tex, vec2(p3.x, p3.y)).rgb * w3.x) * w3.y;
    return r;
}

vec3 area_average(vec2 uv) {
    vec2 footprint = 1.0 / max(u_sharp_scale, vec2(1e-6));
    ivec2 n = clamp(ivec2(ceil(footprint / 2.0)), ivec2(1), ivec2(8));
    vec2 step = footprint / vec2(n);
    vec2 t = uv * u_tex_size;
    vec3 sum = vec3(0.0);
    for (int j = 0; j < n.y; ++j)
        for (int i = 0; i < n.x; ++i) {
            vec2 o = (vec2(i, j) + 0.5) * step - 0.5 * footprint;
            sum += texture(u_tex, clamp_src((t + o) / u_tex_size)).rgb;
        }
    return sum / float(n.x * n.y);
}

vec3 chroma_smooth(vec3 c, vec2 uv) {
    ivec2 size = ivec2(u_tex_size);
    ivec2 lo = ivec2(floor(min(u_uv_rect.xy, u_uv_rect.zw) * u_tex_size));
    ivec2 hi = ivec2(ceil(max(u_uv_rect.xy, u_uv_rect.zw) * u_tex_size)) - 1;
    hi = min(hi, size - 1);
    ivec2 at = ivec2(floor(uv * u_tex_size));
    float cb = 0.0, cr = 0.0;
    for (int j = -1; j <= 1; ++j)
        for (int i = -1; i <= 1; ++i) {
            vec3 s = texelFetch(u_tex, clamp(at + ivec2(i, j), lo, hi), 0).rgb;
            float w = float((2 - abs(i)) * (2 - abs(j))) / 16.0;
            cb += w * dot(s, vec3(-0.168736, -0.331264, 0.5));
            cr += w * dot(s, vec3(0.5, -0.418688, -0.081312));
        }
    float y = dot(c, vec3(0.299, 0.587, 0.114));
    return clamp(vec3(y + 1.402 * cr, y - 0.344136 * cb - 0.714136 * cr, y + 1.772 * cb), 0.0, 1.0);
}

void main() {
    vec3 c;
    if (u_sharp == 1) c = sharp_bilinear(v_uv);
    else if (u_sharp == 2) c = bicubic(v_uv);
    else if (u_sharp == 3) c = area_average(v_uv);
    else c = texture(u_tex, v_uv).rgb;
    if (u_chroma == 1) c = chroma_smooth(c, v_uv);
    frag = vec4(scanlines_and_gamma(c, v_uv.y), 1.0);
}
)";

// Temporal blending; mode 1 snaps strongly changing pixels to the nearer frame.
const char* const k_gl_interp_fs = "#version 330 core\n" KV_PRESENT_COMMON R"(
uniform sampler2D u_prev;
uniform sampler2D u_curr;
uniform float u_alpha;
uniform int u_blend_mode;
in vec2 v_uv;
out vec4 frag;
void main() {
    vec3 a = texture(u_prev, v_uv).rgb;
    vec3 b = texture(u_curr, v_uv).rgb;
    float alpha = u_alpha;
    if (u_blend_mode == 1) {
        vec3 d = abs(b - a);
        float change = max(d.r, max(d.g, d.b));
        float safe = 1.0 - smoothstep(0.08, 0.20, change);
        alpha = mix(step(0.5, u_alpha), u_alpha, safe);
    }
    frag = vec4(scanlines_and_gamma(mix(a, b, alpha), v_uv.y), 1.0);
}
)";

// Positions arrive in native VRAM pixels. A negative u_xscale stretches only
// the sides beyond the centre band (backdrop stretch); otherwise x scales
// about u_xcenter.
#define KV_PRIM_VS_COMMON \
    "uniform float u_xscale;\n" \
    "uniform float u_xcenter;\n" \
    "uniform float u_xoff;\n" \
    "uniform float u_xhalf;\n" \
    "uniform float u_zbias;\n" \
    "uniform float u_shift;\n" \
    "float stretch_x(float x) {\n" \
    "    if (u_xscale < 0.0) {\n" \
    "        float s = -u_xscale;\n" \
    "        float h = u_xhalf / s;\n" \
    "        float left = u_xcenter - h, right = u_xcenter + h;\n" \
    "        if (x < left) return left + (x - left) * s;\n" \
    "        if (x > right) return right + (x - right) * s;\n" \
    "        return x;\n" \
    "    }\n" \
    "    return (x - u_xcenter) * u_xscale + u_xcenter;\n" \
    "}\n" \
    "vec4 place(vec3 p) {\n" \
    "    float x = stretch_x(p.x);\n" \
    "    return vec4((x + u_shift + u_xoff) / u_xhalf - 1.0, (p.y + u_shift) / 256.0 - 1.0, p.z + u_zbias, 1.0);\n" \
    "}\n"

// Untextured vertices: position and colour with the packed code (mask bit,
// dither flag and precise depth; a negative code carries a large depth in its
// bit pattern, -1 is a depth-clear vertex).
const char* const k_gl_geo_vs = "#version 330 core\n" KV_PRIM_VS_COMMON R"(
layout(location = 0) in vec2 a_pos;
layout(location = 1) in vec4 a_col;
out vec3 v_col;
out vec2 v_native;
flat out float v_mask;
flat out int v_flags;
void main() {
    float code = a_col.w;
    float mask = 0.0, z = 0.0;
    int flags = 0;
    if (code == -1.0) {
        flags = 4;
    } else if (code < 0.0) {
        uint bits = floatBitsToUint(code);
        mask = float(bits & 1u);
        flags = int((bits >> 2) & 1u) | 2;
        z = -uintBitsToFloat(bits & ~7u) - 2.0;
    } else {
        float d = floor(code / 262144.0);
        float rest = code - d * 262144.0;
        mask = mod(rest, 2.0);
        z = floor(rest / 2.0);
        flags = int(d) | (z > 0.0 ? 2 : 0);
        if (z >= 65536.0) z -= 65536.0;
    }
    gl_Position = place(vec3(a_pos, 0.0));
    v_col = a_col.rgb;
    v_native = a_pos;
    v_mask = mask;
    v_flags = flags;
}
)";

// Ordered dither of the console on 8-bit channels, then down to 5 bits in the
// target's colour basis.
#define KV_DITHER \
    "uniform int u_dither;\n" \
    "uniform int u_accurate;\n" \
    "const float k_dither[16] = float[16](-4.0, 0.0, -3.0, 1.0, 2.0, -2.0, 3.0, -1.0,\n" \
    "                                     -3.0, 1.0, -4.0, 0.0, 3.0, -1.0, 2.0, -2.0);\n" \
    "vec3 psx_dither(vec3 c, vec2 native) {\n" \
    "    ivec2 p = (u_dither == 2 ? ivec2(gl_FragCoord.xy) : ivec2(floor(native))) & 3;\n" \
    "    vec3 k = clamp(floor((c * 255.0 + k_dither[p.y * 4 + p.x]) / 8.0), 0.0, 31.0);\n" \
    "    return u_accurate != 0 ? k * (8.0 / 255.0) : k / 31.0;\n" \
    "}\n"

// Flags: 1 dither-eligible, 2 precise 3D vertex. Bloom passes only mark the
// stencil: 1 keeps 3D or additive fragments, 2 clears.
const char* const k_gl_geo_fs = "#version 330 core\n" KV_DITHER R"(
uniform int u_bcls;
uniform int u_badd;
in vec3 v_col;
in vec2 v_native;
flat in float v_mask;
flat in int v_flags;
out vec4 frag;
void main() {
    if (u_bcls != 0) {
        if (u_bcls == 1 && (v_flags & 2) == 0 && u_badd != 1) discard;
        frag = vec4(0.0);
        return;
    }
    vec3 c = v_col;
    if (u_dither != 0 && (v_flags & 1) != 0) c = psx_dither(c, v_native);
    frag = vec4(c, v_mask);
}
)";

// The 27 floats of a textured vertex, attribute locations 0 to 13. Integer
// attributes are rounded and passed flat.
const char* const k_gl_tex_vs = "#version 330 core\n" KV_PRIM_VS_COMMON R"(
layout(location = 0) in vec2 a_pos;
layout(location = 1) in vec2 a_uv;
layout(location = 2) in vec4 a_col;
layout(location = 3) in vec2 a_tpage;
layout(location = 4) in vec2 a_clut;
layout(location = 5) in float a_depth;
layout(location = 6) in float a_raw;
layout(location = 7) in vec4 a_limits;
layout(location = 8) in float a_semi;
layout(location = 9) in float a_q;
layout(location = 10) in float a_twin;
layout(location = 11) in vec4 a_hd_source;
layout(location = 12) in float a_hd_mode;
layout(location = 13) in float a_filter;
out vec3 v_col;
out vec2 v_uv;
out vec2 v_native;
flat out ivec2 v_tpage;
flat out ivec2 v_clut;
flat out int v_depth;
flat out int v_raw;
flat out ivec4 v_limits;
flat out int v_semi;
flat out int v_dith;
flat out int v_twin;
flat out int v_filter;
void main() {
    gl_Position = place(vec3(a_pos, 0.0));
    v_col = a_col.rgb;
    v_uv = a_uv;
    v_native = a_pos;
    v_tpage = ivec2(round(a_tpage));
    v_clut = ivec2(round(a_clut));
    v_depth = int(round(a_depth));
    v_raw = int(round(a_raw));
    v_limits = ivec4(round(a_limits));
    int semi = int(round(a_semi));
    v_semi = semi & 7;
    v_dith = semi / 8;
    v_twin = int(round(a_twin));
    v_filter = int(round(a_filter));
}
)";

// Texel fetch through the palettes, texture window or sampling bounds,
// modulation, dithering, the stp bit and the dual-source factor of class 4.
const char* const k_gl_tex_fs = "#version 330 core\n" KV_DITHER R"(
uniform usampler2D u_vram;
uniform usampler2D u_palette;
uniform sampler2D u_hd_texture;
uniform int u_semipass;
uniform int u_semimode;
uniform int u_maskset;
uniform float u_aniso;
uniform int u_bcls;
uniform float u_shift;
in vec3 v_col;
in vec2 v_uv;
in vec2 v_native;
flat in ivec2 v_tpage;
flat in ivec2 v_clut;
flat in int v_depth;
flat in int v_raw;
flat in ivec4 v_limits;
flat in int v_semi;
flat in int v_dith;
flat in int v_twin;
flat in int v_filter;
layout(location = 0, index = 0) out vec4 frag;
layout(location = 0, index = 1) out vec4 blend_factor;

uint word_at(usampler2D t, ivec2 p) {
    p &= ivec2(1023, 511);
    ivec2 size = textureSize(t, 0);
    if (p.x >= size.x || p.y >= size.y) return 0u;
    return texelFetch(t, p, 0).r;
}

uint fetch_texel(ivec2 uv) {
    ivec2 t = uv & 255;
    ivec2 mask = ivec2(v_twin & 31, (v_twin >> 5) & 31);
    ivec2 off = ivec2((v_twin >> 10) & 31, (v_twin >> 15) & 31);
    if (mask.x != 0 || mask.y != 0)
        t = (t & ~(mask * 8)) | ((off & mask) * 8);
    else
        t = clamp(t, v_limits.xy, v_limits.zw);
    if (v_depth == 0) {
        uint w = word_at(u_vram, v_tpage + ivec2(t.x >> 2, t.y));
        uint i = (w >> (4u * uint(t.x & 3))) & 15u;
        return word_at(u_palette, v_clut + ivec2(int(i), 0));
    }
    if (v_depth == 1) {
        uint w = word_at(u_vram, v_tpage + ivec2(t.x >> 1, t.y));
        uint i = (w >> (8u * uint(t.x & 1))) & 255u;
        return word_at(u_palette, v_clut + ivec2(int(i), 0));
    }
    return word_at(u_vram, v_tpage + t);
}

void main() {
    uint w = fetch_texel(ivec2(floor(v_uv)));
    if (w == 0u) discard;
    bool stp = (w & 0x8000u) != 0u;
    if (u_bcls != 0) {
        if (u_bcls == 1 && !(stp && (v_semi == 2 || v_semi == 4))) discard;
        if (u_bcls == 2 && stp && v_semi != 0) discard;
        frag = vec4(0.0);
        blend_factor = vec4(0.0);
        return;
    }
    if (u_semipass == 1 && stp) discard;
    if (u_semipass == 2 && !stp) discard;
    vec3 k = vec3(float(w & 31u), float((w >> 5) & 31u), float((w >> 10) & 31u));
    vec3 c = u_accurate != 0 ? k * (8.0 / 255.0) : k / 31.0;
    if (v_raw == 0) c = clamp(c * v_col * 2.0, 0.0, 1.0);
    if (u_dither != 0 && v_dith != 0) c = psx_dither(c, v_native);
    float dstf = 0.0;
    if (u_semimode == 4 && v_semi != 0 && stp) {
        if (v_semi == 1) {
            dstf = 0.5;
            c *= 0.5;
        } else if (v_semi == 4) {
            dstf = 1.0;
            c *= 0.25;
        } else if (v_semi == 2) {
            dstf = 1.0;
        }
    }
    blend_factor = vec4(0.0, 0.0, 0.0, dstf);
    frag = vec4(c, stp || u_maskset == 1 ? 1.0 : 0.0);
}
)";

const char* const k_gl_blit_vs = R"(#version 330 core
layout(location = 0) in vec2 a_pos;
uniform float u_shift;
void main() { gl_Position = vec4((a_pos.x + u_shift) / 512.0 - 1.0, (a_pos.y + u_shift) / 256.0 - 1.0, 0.0, 1.0); }
)";

const char* const k_gl_blit_hi_vs = R"(#version 330 core
layout(location = 0) in vec2 a_pos;
uniform float u_shift;
uniform float u_xoff;
uniform float u_xhalf;
void main() { gl_Position = vec4((a_pos.x + u_shift + u_xoff) / u_xhalf - 1.0, (a_pos.y + u_shift) / 256.0 - 1.0, 0.0, 1.0); }
)";

// Exact copy of the source texel at (fragment + u_src_off) / u_src_div.
// u_stp_pass 1 keeps only texels with bit 15 (alpha) clear, 2 only those with
// it set, 0 all; u_maskset forces bit 15 on.
const char* const k_gl_blit_fs = R"(#version 330 core
uniform sampler2D u_src;
uniform ivec2 u_src_off;
uniform int u_src_div;
uniform int u_stp_pass;
uniform int u_maskset;
out vec4 frag;
void main() {
    int d = max(u_src_div, 1);
    vec4 c = texelFetch(u_src, (ivec2(gl_FragCoord.xy) + u_src_off) / d, 0);
    bool stp = c.a >= 0.5;
    if (u_stp_pass == 1 && stp) discard;
    if (u_stp_pass == 2 && !stp) discard;
    frag = vec4(c.rgb, stp || u_maskset == 1 ? 1.0 : 0.0);
}
)";

// 8-bit colour back to 15 bits: round to 8 bits, drop the low three.
const char* const k_gl_pack_fs = R"(#version 330 core
uniform sampler2D u_src;
uniform int u_scale;
out uint frag;
void main() {
    vec4 c = texelFetch(u_src, ivec2(gl_FragCoord.xy) * u_scale, 0);
    uvec3 k = uvec3(round(c.rgb * 255.0)) >> 3u;
    frag = k.r | (k.g << 5) | (k.b << 10) | (c.a >= 0.5 ? 0x8000u : 0u);
}
)";

const char* const k_gl_stencil_fs = R"(#version 330 core
uniform sampler2D u_src;
uniform ivec2 u_off;
out vec4 frag;
void main() {
    if (texelFetch(u_src, ivec2(gl_FragCoord.xy) - u_off, 0).a < 0.5) discard;
    frag = vec4(0.0);
}
)";
