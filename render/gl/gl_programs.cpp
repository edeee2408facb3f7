/*
 * Holds the GLSL 3.30 sources that draw primitives into surfaces in VRAM coordinates, copy and
 * pack those surfaces, mark their stencil, and show or blend finished pictures on the screen.
 * Shared pieces are macros pasted between string literals, or character arrays joined at compile
 * time, so programs that must agree use the same text. Primitives write 5-bit colour levels, with
 * the mask or stp bit in alpha, and the copy, pack and stencil shaders read that bit back with a
 * threshold of 0.5. Uniform names and attribute locations are a contract with the C++ code that
 * sets them. Nothing here changes at run time.
 */
#include "render/gl/gl_programs.h"

#include <array>
#include <cstddef>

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

// Surfaces hold 5-bit k as k * 8 / 255 (and, for some pixels with accurate
// blending off, as k / 31); the screen shows k as 8k + k / 4, as the software
// picture does. Mode 1: every pixel holds k * 8 / 255. Mode 2: a channel
// whose nearest texel in t lies off the multiples of 8 holds k / 31. Values
// between grid points (blends, filtering) follow the same curve. The present
// and the blend share it so blended frames keep the plain present's colours.
#define KV_FULL_RANGE \
    "uniform int u_full_range;\n" \
    "vec3 full_range(sampler2D t, vec2 uv, vec3 c) {\n" \
    "    vec3 v = c * 255.0;\n" \
    "    if (u_full_range == 2) {\n" \
    "        ivec2 size = textureSize(t, 0);\n" \
    "        ivec2 at = clamp(ivec2(floor(uv * vec2(size))), ivec2(0), size - 1);\n" \
    "        vec3 n = texelFetch(t, at, 0).rgb * 255.0;\n" \
    "        vec3 on_grid = vec3(lessThan(abs(n - 8.0 * floor(n / 8.0 + 0.5)), vec3(0.25)));\n" \
    "        v = mix(v * (248.0 / 255.0), v, on_grid);\n" \
    "    }\n" \
    "    vec3 k8 = floor(v + 0.5);\n" \
    "    return (k8 + floor(k8 / 32.0 + 0.125)) / 255.0;\n" \
    "}\n"

// The present's sampling of a picture, shared by the plain present and the
// blend so that a blended still picture is the plain one, pixel for pixel.
namespace {
constexpr char k_present_sample[] = R"(
uniform vec4 u_uv_rect;
uniform vec2 u_tex_size;
uniform vec2 u_sharp_scale;
uniform int u_sharp;
vec2 clamp_src(vec2 uv) { return clamp(uv, min(u_uv_rect.xy, u_uv_rect.zw), max(u_uv_rect.xy, u_uv_rect.zw)); }

vec3 sharp_bilinear(sampler2D t, vec2 uv) {
    vec2 scale = max(u_sharp_scale, vec2(1.0));
    vec2 p = uv * u_tex_size;
    vec2 c = p - floor(p) - 0.5;
    vec2 band = 0.5 - 0.5 / scale;
    vec2 f = (c - clamp(c, -band, band)) * scale + 0.5;
    return texture(t, clamp_src((floor(p) + f) / u_tex_size)).rgb;
}

vec3 bicubic(sampler2D t, vec2 uv) {
    vec2 p = uv * u_tex_size;
    vec2 t1 = floor(p - 0.5) + 0.5;
    vec2 f = p - t1;
    vec2 w0 = f * (-0.5 + f * (1.0 - 0.5 * f));
    vec2 w1 = 1.0 + f * f * (-2.5 + 1.5 * f);
    vec2 w2 = f * (0.5 + f * (2.0 - 1.5 * f));
    vec2 w3 = f * f * (-0.5 + 0.5 * f);
    vec2 w12 = w1 + w2;
    vec2 p0 = (t1 - 1.0) / u_tex_size;
    vec2 p1 = (t1 + w2 / w12) / u_tex_size;
    vec2 p3 = (t1 + 2.0) / u_tex_size;
    vec3 r = vec3(0.0);
    r += (texture(t, vec2(p0.x, p0.y)).rgb * w0.x + texture(t, vec2(p1.x, p0.y)).rgb * w12.x +
          texture(t, vec2(p3.x, p0.y)).rgb * w3.x) * w0.y;
    r += (texture(t, vec2(p0.x, p1.y)).rgb * w0.x + texture(t, vec2(p1.x, p1.y)).rgb * w12.x +
          texture(t, vec2(p3.x, p1.y)).rgb * w3.x) * w12.y;
    r += (texture(t, vec2(p0.x, p3.y)).rgb * w0.x + texture(t, vec2(p1.x, p3.y)).rgb * w12.x +
          texture(t, vec2(p3.x, p3.y)).rgb * w3.x) * w3.y;
    return r;
}

vec3 area_average(sampler2D t, vec2 uv) {
    vec2 footprint = 1.0 / max(u_sharp_scale, vec2(1e-6));
    ivec2 n = clamp(ivec2(ceil(footprint / 2.0)), ivec2(1), ivec2(8));
    vec2 step = footprint / vec2(n);
    vec2 p = uv * u_tex_size;
    vec3 sum = vec3(0.0);
    for (int j = 0; j < n.y; ++j)
        for (int i = 0; i < n.x; ++i) {
            vec2 o = (vec2(i, j) + 0.5) * step - 0.5 * footprint;
            sum += texture(t, clamp_src((p + o) / u_tex_size)).rgb;
        }
    return sum / float(n.x * n.y);
}

vec3 present_sample(sampler2D t, vec2 uv) {
    if (u_sharp == 1) return sharp_bilinear(t, uv);
    if (u_sharp == 2) return bicubic(t, uv);
    if (u_sharp == 3) return area_average(t, uv);
    return texture(t, uv).rgb;
}
)";

// The order in main matters: the range expansion looks at the nearest texel of the sampled
// picture, and scanlines and gamma act on the final colour. Level 31 is stored as 248 and becomes
// 248 + floor(7.75 + 0.125) = 255; level 16 becomes 128 + 4 = 132. Chroma smoothing keeps the luma
// of the filtered colour and replaces its chroma by a 3 by 3 average of texels weighted 4, 2 and 1
// sixteenths. Fetches are clamped to the shown rectangle, so edge texels repeat, the weights still
// add up to 1 and no colour leaks in from neighbouring VRAM.
constexpr char k_present_body[] = R"(
uniform sampler2D u_tex;
uniform int u_chroma;
in vec2 v_uv;
out vec4 frag;
)" KV_FULL_RANGE R"(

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
    vec3 c = present_sample(u_tex, v_uv);
    if (u_full_range != 0) c = full_range(u_tex, v_uv, c);
    if (u_chroma == 1) c = chroma_smooth(c, v_uv);
    frag = vec4(scanlines_and_gamma(c, v_uv.y), 1.0);
}
)";

// Temporal blending; mode 1 snaps strongly changing pixels to the nearer frame.
constexpr char k_interp_body[] = KV_FULL_RANGE R"(
uniform sampler2D u_prev;
uniform sampler2D u_curr;
uniform float u_alpha;
uniform int u_blend_mode;
in vec2 v_uv;
out vec4 frag;
void main() {
    vec3 a = present_sample(u_prev, v_uv);
    vec3 b = present_sample(u_curr, v_uv);
    if (u_full_range != 0) {
        a = full_range(u_prev, v_uv, a);
        b = full_range(u_curr, v_uv, b);
    }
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

// Joined at compile time, so the sources need no static initializer.
template <size_t A, size_t B, size_t C>
constexpr std::array<char, A + B + C - 2> join(const char (&a)[A], const char (&b)[B], const char (&c)[C]) {
    // A, B and C count each literal's terminating zero, and the result keeps just the last one,
    // hence the minus 2. Joining "abcd", "" and "xy" has sizes 5, 1 and 3 and gives 7 characters:
    // four, none, two and the terminator. The braces zero the array because a constant expression
    // may not leave it uninitialised under the older language rules.
    std::array<char, A + B + C - 2> out{};
    // The condition i + 1 < A stops before the terminator. Copying it would put a zero in the
    // middle of the source, and anything reading it as a C string would stop there.
    for (size_t i = 0; i + 1 < A; ++i) out[i] = a[i];
    // Starts at A - 1, over the place the first terminator would have taken. An empty middle piece
    // has size 1, so this loop then copies nothing; the textured programs rely on that to join
    // only two pieces.
    for (size_t i = 0; i + 1 < B; ++i) out[A - 1 + i] = b[i];
    // Unlike the loops above, this one runs to C and so copies the terminator. The offset A + B -
    // 2 is the number of characters already written, and the last index is A + B + C - 3, the
    // final element. That zero is what lets data() serve as an ordinary C string.
    for (size_t i = 0; i < C; ++i) out[A + B - 2 + i] = c[i];
    // Returned by value, so the caller's constexpr object owns the characters and no pointer to a
    // local survives.
    return out;
}
// The pieces have to stand in this order. The #version line must come before any other code, and
// GLSL wants functions and uniforms declared before use: the body calls scanlines_and_gamma from
// the first piece and present_sample from the second, and its chroma smoothing reads u_tex_size
// and u_uv_rect, which the second declares. The sampling piece is an array and not a literal, so
// it can't be pasted in by writing strings side by side; that is why join is needed.
constexpr auto k_present_fs = join("#version 330 core\n" KV_PRESENT_COMMON, k_present_sample, k_present_body);
// Both pictures are sampled with the same rectangle, size and filter, expanded each by its own
// texture, and only then mixed; scanlines and gamma follow once, on the result. In mode 1 the
// largest channel difference decides. Up to 0.08 the pixel blends with u_alpha, from 0.20 on it
// takes the nearer picture whole, and between them it moves smoothly. With u_alpha 0.3 and a
// difference of 0.14, safe is 0.5, the nearer picture is the previous one (0), and alpha becomes
// 0.15. At exactly 0.5 the snap goes to the current picture.
constexpr auto k_interp_fs = join("#version 330 core\n" KV_PRESENT_COMMON, k_present_sample, k_interp_body);
}  // namespace

// Points into a namespace-scope array, so it stays valid for the whole run. The shader takes v_uv
// from k_gl_fullscreen_vs, which needs no vertex attributes, just a draw of three vertices: IDs 0,
// 1 and 2 give p = (0,0), (2,0) and (0,2), hence the corners (-1,-1), (3,-1) and (-1,3). The parts
// beyond the screen are clipped, and what remains has no diagonal seam. Rename v_uv or u_uv_rect
// in one stage and the other must follow.
const char* const k_gl_present_fs = k_present_fs.data();
// Uses the same vertex shader as the plain present. In plain blending, u_alpha 0 shows u_prev and
// 1 shows u_curr; mix doesn't clamp, so a value outside 0 to 1 would extrapolate. When both
// textures hold the same picture, the mix returns that picture up to rounding, whatever the alpha.
const char* const k_gl_interp_fs = k_interp_fs.data();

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
    "}\n" \
    "vec4 place_depth(vec2 pos, float sz, bool persp) {\n" \
    "    vec4 p = place(vec3(pos, 0.0));\n" \
    "    if (sz <= 0.5) {\n" \
    "        p.z = -1.0;\n" \
    "        return p;\n" \
    "    }\n" \
    "    float b = u_zbias;\n" \
    "    float zn = 1.0 - 512.0 / (max(sz * (1.0 - b) - (b > 0.0 ? 48.0 : 0.0), 1.0) + 256.0);\n" \
    "    p.z = zn * 2.0 - 1.0;\n" \
    "    return persp ? p * (sz / 1024.0) : p;\n" \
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
    bool persp = false;
    if (code == -1.0) {
        flags = 4;
        z = 65535.0;
    } else if (code < 0.0) {
        uint bits = floatBitsToUint(-code);
        mask = float(bits & 1u);
        persp = (bits & 2u) != 0u;
        flags = int((bits >> 2) & 1u) | 2;
        z = uintBitsToFloat(bits & ~7u) - 2.0;
    } else {
        float d = floor(code / 262144.0);
        float rest = code - d * 262144.0;
        mask = mod(rest, 2.0);
        z = floor(rest / 2.0);
        flags = int(d) | (z > 0.0 ? 2 : 0);
        if (z >= 65536.0) {
            z -= 65536.0;
            persp = true;
        }
    }
    gl_Position = place_depth(a_pos, z, persp);
    // A depth-clear vertex lies on the far plane itself.
    if (code == -1.0) gl_Position.z = gl_Position.w;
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
// stencil: 1 keeps 3D or additive fragments, 2 clears, 3 (a batch of 3D
// triangles) keeps every fragment.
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
flat out vec4 v_hd_source;
flat out int v_hd_mode;
void main() {
    // The fourth colour float: 1.0 without depth, -(depth + 65536 p) up to
    // 65535, above that a float carrying the perspective flag in bit 1.
    float code = a_col.a, z = 0.0;
    bool persp = false;
    if (code < 0.0) {
        z = -code;
        if (z >= 65536.0) {
            z -= 65536.0;
            persp = true;
        }
    } else if (code > 1.5) {
        uint bits = floatBitsToUint(code);
        persp = (bits & 2u) != 0u;
        z = uintBitsToFloat(bits & ~7u) - 2.0;
    }
    gl_Position = place_depth(a_pos, z, persp && a_q <= 0.0);
    // Perspective weights: the divide brings the position back and the
    // texture coordinate interpolates perspective-correctly.
    if (a_q > 0.0) gl_Position *= 1.0 / a_q;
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
    v_hd_source = a_hd_source;
    v_hd_mode = int(round(a_hd_mode));
}
)";

// Texel fetch through the palettes, texture window or sampling bounds,
// modulation, dithering, the stp bit and the dual-source factor of class 4.
namespace {
// One source, two programs: the plain one samples nearest only, so a
// software rasteriser never runs the filters' code for ordinary drawing.
constexpr char k_tex_fs_body[] = R"(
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
flat in vec4 v_hd_source;
flat in int v_hd_mode;
layout(location = 0, index = 0) out vec4 frag;
layout(location = 0, index = 1) out vec4 blend_factor;

uint word_at(usampler2D t, ivec2 p) {
    p &= ivec2(1023, 511);
    ivec2 size = textureSize(t, 0);
    if (p.x >= size.x || p.y >= size.y) return 0u;
    return texelFetch(t, p, 0).r;
}

ivec2 twin_mask() { return ivec2(v_twin & 31, (v_twin >> 5) & 31); }
ivec2 twin_off() { return ivec2((v_twin >> 10) & 31, (v_twin >> 15) & 31); }
bool window_on() { return (v_twin & 1023) != 0; }

uint fetch_texel(ivec2 uv) {
    ivec2 t = uv & 255;
    ivec2 mask = twin_mask();
    if (window_on())
        t = (t & ~(mask * 8)) | ((twin_off() & mask) * 8);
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

vec3 rgb_of(uint w) {
    vec3 k = vec3(float(w & 31u), float((w >> 5) & 31u), float((w >> 10) & 31u));
    return u_accurate != 0 ? k * (8.0 / 255.0) : k / 31.0;
}
bool stp_of(uint w) { return (w & 0x8000u) != 0u; }

void sample_nearest(vec2 c, out vec3 col, out bool stp) {
    uint w = fetch_texel(ivec2(floor(c)));
    if (w == 0u) discard;
    col = rgb_of(w);
    stp = stp_of(w);
}

#if KV_FILTERED
// Clamped to the bounds before the wrap, so a footprint left of u 0 never
// reads u 255.
uint stable_texel(ivec2 p) {
    if (!window_on()) p = clamp(p, v_limits.xy, v_limits.zw);
    return fetch_texel(p);
}

// The nearest texel decides the cut-out; transparent neighbours drop out of the average.
void sample_bilinear(vec2 c, out vec3 col, out bool stp) {
    ivec2 b = ivec2(floor(c));
    uint e = fetch_texel(b);
    if (e == 0u) discard;
    vec2 f = fract(c) - 0.5;
    ivec2 s = ivec2(f.x < 0.0 ? -1 : 1, f.y < 0.0 ? -1 : 1);
    vec2 a = abs(f);
    uint t[4] = uint[4](e, fetch_texel(b + ivec2(s.x, 0)), fetch_texel(b + ivec2(0, s.y)), fetch_texel(b + s));
    float w[4] = float[4]((1.0 - a.x) * (1.0 - a.y), a.x * (1.0 - a.y), (1.0 - a.x) * a.y, a.x * a.y);
    vec3 sum = vec3(0.0);
    float ws = 0.0, st = 0.0;
    for (int i = 0; i < 4; ++i) {
        float wi = t[i] != 0u ? w[i] : 0.0;
        sum += rgb_of(t[i]) * wi;
        st += stp_of(t[i]) ? wi : 0.0;
        ws += wi;
    }
    col = sum / ws;
    stp = st / ws >= 0.5;
}

void sample_stable(vec2 c, vec2 dx, vec2 dy, out vec3 col, out bool stp) {
    uint e = stable_texel(ivec2(floor(c)));
    if (e == 0u) discard;
    stp = stp_of(e);
    float lx = length(dx), ly = length(dy);
    if (lx > 8.0) dx *= 8.0 / lx;
    if (ly > 8.0) dy *= 8.0 / ly;
    int nx = int(clamp(ceil(length(dx)), 1.0, 4.0)), ny = int(clamp(ceil(length(dy)), 1.0, 4.0));
    vec3 sum = vec3(0.0);
    float ws = 0.0;
    for (int j = 0; j < 4; ++j) {
        if (j >= ny) break;
        for (int i = 0; i < 4; ++i) {
            if (i >= nx) break;
            vec2 p = c + dx * ((float(i) + 0.5) / float(nx) - 0.5) + dy * ((float(j) + 0.5) / float(ny) - 0.5) - 0.5;
            ivec2 p0 = ivec2(floor(p));
            vec2 f = fract(p);
            for (int k = 0; k < 4; ++k) {
                ivec2 o = ivec2(k & 1, k >> 1);
                uint t = stable_texel(p0 + o);
                float w = (o.x == 1 ? f.x : 1.0 - f.x) * (o.y == 1 ? f.y : 1.0 - f.y);
                if (t != 0u && stp_of(t) == stp) {
                    sum += rgb_of(t) * w;
                    ws += w;
                }
            }
        }
    }
    col = ws > 0.00001 ? sum / ws : rgb_of(e);
}

float xbr_d(uint a, uint b) {
    vec3 d = rgb_of(a) - rgb_of(b);
    float y = dot(d, vec3(0.299, 0.587, 0.114));
    float u = dot(d, vec3(-0.169, -0.331, 0.5));
    float v = dot(d, vec3(0.5, -0.419, -0.081));
    return 48.0 * abs(y) + 7.0 * abs(u) + 6.0 * abs(v) + ((a == 0u) != (b == 0u) ? 64.0 : 0.0);
}

void sample_xbr(vec2 c, vec2 dx, vec2 dy, out vec3 col, out bool stp) {
    ivec2 pe = ivec2(floor(c));
    uint E = stable_texel(pe);
    if (E == 0u) discard;
    stp = stp_of(E);
    col = rgb_of(E);
    vec2 fw = abs(dx) + abs(dy);
    if (max(fw.x, fw.y) >= 0.5) return;
    vec2 fr = fract(c);
    ivec2 s = ivec2(fr.x < 0.5 ? -1 : 1, fr.y < 0.5 ? -1 : 1);
    uint F = stable_texel(pe + ivec2(s.x, 0)), H = stable_texel(pe + ivec2(0, s.y));
    if (E == F || E == H) return;
    uint I = stable_texel(pe + s), B = stable_texel(pe + ivec2(0, -s.y)), C = stable_texel(pe + ivec2(s.x, -s.y));
    uint D = stable_texel(pe + ivec2(-s.x, 0)), G = stable_texel(pe + ivec2(-s.x, s.y));
    uint F4 = stable_texel(pe + ivec2(2 * s.x, 0)), I4 = stable_texel(pe + ivec2(2 * s.x, s.y));
    uint H5 = stable_texel(pe + ivec2(0, 2 * s.y)), I5 = stable_texel(pe + ivec2(s.x, 2 * s.y));
    float we = xbr_d(E, C) + xbr_d(E, G) + xbr_d(I, H5) + xbr_d(I, F4) + 4.0 * xbr_d(H, F);
    float wi = xbr_d(H, D) + xbr_d(H, I5) + xbr_d(F, I4) + xbr_d(F, B) + 4.0 * xbr_d(E, I);
    if (!(we < wi)) return;
    uint P = xbr_d(E, F) <= xbr_d(E, H) ? F : H;
    if (P == 0u) return;
    vec2 l = vec2(s.x > 0 ? fr.x : 1.0 - fr.x, s.y > 0 ? fr.y : 1.0 - fr.y);
    float a = clamp((l.x + l.y - 1.5) / max(fw.x + fw.y, 0.001) + 0.5, 0.0, 1.0);
    col = mix(col, rgb_of(P), a);
}

// Level of detail: at most 64 texel taps over the pixel's footprint.
void apply_lod(vec2 uv, vec2 dx, vec2 dy, bool stp, inout vec3 col) {
    float lx = length(dx), ly = length(dy);
    vec2 major = lx >= ly ? dx : dy;
    float ma = max(lx, ly), mi = min(lx, ly);
    if (ma <= 1.0) return;
    int n = int(clamp(ceil(ma / max(mi, 1.0)), 1.0, clamp(u_aniso, 1.0, 16.0)));
    float box = max(mi, ma / float(n));
    int k = int(clamp(ceil(box), 1.0, 8.0));
    while (k > 1 && n * k * k > 64) k--;
    vec2 d1 = lx > 0.0 ? dx / lx : vec2(1.0, 0.0);
    vec2 d2 = ly > 0.0 ? dy / ly : vec2(0.0, 1.0);
    vec3 sum = vec3(0.0);
    float cnt = 0.0;
    for (int i = 0; i < 16; ++i) {
        if (i >= n) break;
        vec2 q = uv + major * ((float(i) + 0.5) / float(n) - 0.5);
        for (int j = 0; j < 8; ++j) {
            if (j >= k) break;
            for (int m = 0; m < 8; ++m) {
                if (m >= k) break;
                vec2 p = q + d1 * box * ((float(j) + 0.5) / float(k) - 0.5) + d2 * box * ((float(m) + 0.5) / float(k) - 0.5);
                uint t = stable_texel(ivec2(floor(p)));
                if (t != 0u && stp_of(t) == stp) {
                    sum += rgb_of(t);
                    cnt += 1.0;
                }
            }
        }
    }
    if (cnt > 0.0) col = sum / cnt;
}

vec4 hd_nearest(vec2 c) {
    ivec2 p = ivec2(floor(c)) & 255;
    vec2 f = fract(c);
    if (window_on()) {
        ivec2 mask = twin_mask();
        p = (p & ~(mask * 8)) | ((twin_off() & mask) * 8);
    } else {
        for (int a = 0; a < 2; ++a) {
            if (p[a] < v_limits[a]) {
                p[a] = v_limits[a];
                f[a] = 0.0;
            } else if (p[a] > v_limits[a + 2]) {
                p[a] = v_limits[a + 2];
                f[a] = 0.999;
            }
        }
    }
    vec2 t = (vec2(p) + f - v_hd_source.xy) / v_hd_source.zw;
    ivec2 size = textureSize(u_hd_texture, 0);
    return texelFetch(u_hd_texture, clamp(ivec2(floor(t * vec2(size))), ivec2(0), size - 1), 0);
}

vec4 hd_sample(vec2 c, vec2 dx, vec2 dy) {
    if ((v_filter & 15) == 0 || window_on() || c.x < 0.0 || c.y < 0.0 || c.x > 256.0 || c.y > 256.0)
        return hd_nearest(c);
    vec2 half_texel = 0.5 / vec2(textureSize(u_hd_texture, 0));
    vec2 lo = (vec2(v_limits.xy) - v_hd_source.xy) / v_hd_source.zw + half_texel;
    vec2 hi = (vec2(v_limits.zw) + 1.0 - v_hd_source.xy) / v_hd_source.zw - half_texel;
    vec2 t = clamp((c - v_hd_source.xy) / v_hd_source.zw, lo, max(lo, hi));
    return textureGrad(u_hd_texture, t, dx / v_hd_source.zw, dy / v_hd_source.zw);
}

void sample_hd(vec2 c, vec2 dx, vec2 dy, out vec3 col, out bool stp) {
    if (v_hd_mode == 5) {
        vec2 size = vec2(textureSize(u_hd_texture, 0));
        vec2 fx = abs(dx) * size / v_hd_source.zw, fy = abs(dy) * size / v_hd_source.zw;
        int n = int(clamp(ceil(max(max(fx.x + fy.x, fx.y + fy.y), 1.0)), 1.0, 4.0));
        vec3 sum = vec3(0.0);
        int hits = 0;
        stp = false;
        for (int j = 0; j < 4; ++j) {
            if (j >= n) break;
            for (int i = 0; i < 4; ++i) {
                if (i >= n) break;
                vec4 r = hd_nearest(c + dx * ((float(i) + 0.5) / float(n) - 0.5) + dy * ((float(j) + 0.5) / float(n) - 0.5));
                if (r.a == 0.0) continue;
                uint w = word_at(u_palette, v_clut + ivec2(int(round(r.r * 255.0)), 0));
                if (w == 0u) continue;
                if (hits == 0) stp = stp_of(w);
                sum += rgb_of(w);
                ++hits;
            }
        }
        if (hits * 2 < n * n) discard;
        col = sum / float(hits);
        return;
    }
    vec4 r = hd_sample(c, dx, dy);
    col = r.rgb;
    if (v_hd_mode == 1) {
        uint w = fetch_texel(ivec2(floor(c)));
        if (r.a == 0.0 || w == 0u) discard;
        stp = stp_of(w);
    } else if (v_hd_mode == 2) {
        if (r.a < 128.0 / 255.0) discard;
        stp = false;
    } else if (v_hd_mode == 4) {
        if (r.a == 0.0) discard;
        stp = r.a < 1.0;
    } else {
        stp = r.a <= 242.0 / 255.0;
        if (r == vec4(0.0) || (!stp && r.rgb == vec3(0.0))) discard;
    }
}

#endif

void main() {
#if KV_FILTERED
    // Derivatives first: they need every pixel of the quad still running.
    vec2 dx = dFdx(v_uv), dy = dFdy(v_uv);
    int mode = v_filter & 15;
    vec3 c;
    bool stp;
    if (v_hd_mode != 0)
        sample_hd(v_uv, dx, dy, c, stp);
    else if (mode == 1)
        sample_bilinear(v_uv + u_shift, c, stp);
    else if (mode == 2)
        sample_stable(v_uv + u_shift, dx, dy, c, stp);
    else if (mode == 3)
        sample_xbr(v_uv + u_shift, dx, dy, c, stp);
    else
        sample_nearest(v_uv, c, stp);
    if ((v_filter & 16) != 0 && v_hd_mode == 0) apply_lod(v_uv, dx, dy, stp, c);
#else
    vec3 c;
    bool stp;
    sample_nearest(v_uv, c, stp);
#endif
    if (u_bcls != 0) {
        // 3: a batch of 3D triangles, marked wherever a texel is drawn.
        if (u_bcls == 1 && !(stp && (v_semi == 2 || v_semi == 4))) discard;
        if (u_bcls == 2 && stp && v_semi != 0) discard;
        frag = vec4(0.0);
        blend_factor = vec4(0.0);
        return;
    }
    if (u_semipass == 1 && stp) discard;
    if (u_semipass == 2 && !stp) discard;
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
// KV_DITHER comes before the body because rgb_of reads u_accurate, which that macro declares. This
// variant turns each pixel into one texel. Coordinates wrap to 0 to 255, then go through the
// texture window or are clamped to the limits. At depth 0 a VRAM word holds four palette indices:
// x = 6 reads word 1 and shifts by 8. At depth 1 it holds two: x = 7 reads word 3 and also shifts
// by 8. Other depths take the word as the colour. A final word of 0 is transparent and discarded,
// while 0x8000, black with the stp bit, is drawn.
constexpr auto k_tex_fs_plain = join("#version 330 core\n#define KV_FILTERED 0\n" KV_DITHER, "", k_tex_fs_body);
// The low four bits of v_filter choose the sampler and bit 4 adds the level of detail, so 17 means
// bilinear plus detail. The averaging samplers skip transparent texels; the stable one and the
// detail pass also skip those whose stp bit differs from the nearest texel's, so opaque and
// semi-transparent colours don't mix. In the bilinear one the nearest texel weighs at least 0.25,
// so ws can't be 0. For a footprint of 4 by 1 texels, the detail pass takes 4 taps along the long
// axis with u_aniso 16, but a 4 by 4 grid with u_aniso 1.
constexpr auto k_tex_fs_filtered = join("#version 330 core\n#define KV_FILTERED 1\n" KV_DITHER, "", k_tex_fs_body);
}  // namespace

// Bloom marking returns first; then the stp bit selects the pass, and modulation precedes
// dithering. Passes 1 and 2 are complements, so together they draw each texel once. A vertex
// colour of 0.5 leaves the texel unchanged, as the product is doubled. In u_semimode 4 the second
// output carries the destination's factor in alpha, for a blend of source plus destination times
// that factor. Class 1 averages: source 0.8 over 0.4 gives 0.4 + 0.2 = 0.6. Class 4 adds a
// quarter, class 2 the whole. The vertex shader packs dither with the class: 9 is class 1 with
// dithering.
const char* const k_gl_tex_fs = k_tex_fs_plain.data();
// The HD modes differ in where transparency and the stp bit come from. Mode 1 takes stp from the
// VRAM texel, mode 2 cuts at alpha 128 and is always opaque, and mode 4 treats alpha below 1 as
// stp. Mode 5 stores palette indices in red, so it fetches single texels and averages only after
// the palette lookup: mixing indices 2 and 4 would name the unrelated entry 3. It discards when
// under half the taps hit, so with 4 taps one hit is dropped and two are kept; zero hits also end
// there, before the division.
const char* const k_gl_tex_filtered_fs = k_tex_fs_filtered.data();

// Maps native VRAM pixels to clip space over a fixed 1024 by 512 area: x 0, 512 and 1024 become
// -1, 0 and 1, and y 256 becomes 0. The y axis isn't flipped, so VRAM row 0 lands in the target's
// row 0, which is why the present has to turn the picture over. u_shift moves both axes and is
// measured in native pixels, not in target pixels.
const char* const k_gl_blit_vs = R"(#version 330 core
layout(location = 0) in vec2 a_pos;
uniform float u_shift;
void main() { gl_Position = vec4((a_pos.x + u_shift) / 512.0 - 1.0, (a_pos.y + u_shift) / 256.0 - 1.0, 0.0, 1.0); }
)";

// The same mapping with a selectable horizontal extent; u_xoff 0 and u_xhalf 512 give exactly the
// one above. With u_xoff 128 and u_xhalf 640, native x -128 is the left edge, 512 the centre and
// 1152 the right edge. The formula matches place() in the primitive shaders when u_xscale is 1, so
// copies and drawn primitives meet on the same pixels; change one and the other has to follow.
// u_xhalf is a divisor and must not be 0. The height stays at 512 lines.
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

// Discarded fragments leave the stencil untouched, so only pixels whose source alpha is at least
// 0.5 receive the value the caller's stencil state writes. Pixels with a clear bit keep what they
// had, so the area must be cleared first if old marks are to go. u_off is subtracted, whereas the
// blit shader adds its offset: with u_off 100, target pixel 110 reads texel 10. The drawn area has
// to stay within the source, since texelFetch outside a texture is undefined without robust
// access. The colour output is zero, so the colour mask decides whether the target's colours
// survive.
const char* const k_gl_stencil_fs = R"(#version 330 core
uniform sampler2D u_src;
uniform ivec2 u_off;
out vec4 frag;
void main() {
    if (texelFetch(u_src, ivec2(gl_FragCoord.xy) - u_off, 0).a < 0.5) discard;
    frag = vec4(0.0);
}
)";

// The same in one pass where the driver lets the shader choose the stencil
// value: no clear before it.
const char* const k_gl_stencil_export_fs = R"(#version 330 core
#extension GL_ARB_shader_stencil_export : require
uniform sampler2D u_src;
uniform ivec2 u_off;
out vec4 frag;
void main() {
    gl_FragStencilRefARB = texelFetch(u_src, ivec2(gl_FragCoord.xy) - u_off, 0).a < 0.5 ? 0 : 1;
    frag = vec4(0.0);
}
)";
