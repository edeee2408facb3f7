// The built-in post-effect presets and their fragment shader bodies. The
// execution prepends the common declarations (v_uv, o, u_rcp, u_size, u_org,
// u_time, u_proj, the input samplers and the preset's uniforms).
#include <cstring>

#include "render/effects/post/pfx_chain.h"

namespace {

// Brightest channel above the threshold, with a soft knee, from 3D and
// additive primitives only (the mask, averaged over four diagonal points a
// quarter texel away so the reduced picture keeps thin marked edges).
const char k_bloom_bright[] = R"(uniform float u_thr;
void main() {
    vec2 d = 0.25 / u_size;
    float m = 0.25 * (texture(u_mask, v_uv + vec2(d.x, d.y)).r + texture(u_mask, v_uv + vec2(-d.x, d.y)).r +
                      texture(u_mask, v_uv + vec2(d.x, -d.y)).r + texture(u_mask, v_uv + vec2(-d.x, -d.y)).r);
    vec3 c = texture(u_tex, v_uv).rgb * m;
    float l = max(c.r, max(c.g, c.b));
    const float k = 0.15;
    float s = clamp(l - u_thr + k, 0.0, 2.0 * k);
    s = s * s / (4.0 * k + 0.00001);
    float w = max(s, l - u_thr) / max(l, 0.0001);
    o = vec4(c * w, 1.0);
}
)";

// Nine Gaussian taps from five linear-filtered ones along u_dir (texels).
const char k_blur[] = R"(uniform vec2 u_dir;
void main() {
    vec2 st = u_dir * u_rcp;
    vec3 c = texture(u_tex, v_uv).rgb * 0.2270270;
    c += (texture(u_tex, v_uv + st * 1.3846154).rgb + texture(u_tex, v_uv - st * 1.3846154).rgb) * 0.3162162;
    c += (texture(u_tex, v_uv + st * 3.2307692).rgb + texture(u_tex, v_uv - st * 3.2307692).rgb) * 0.0702703;
    o = vec4(c, 1.0);
}
)";

// The blurred glow, screen-blended onto the picture. Only marked pixels feed
// it (the bright pass), but it lands everywhere: a glow stopped at the edge
// of what lit it would be no glow around it.
const char k_bloom_composite[] = R"(uniform float u_strength;
void main() {
    o = vec4(clamp(texture(u_bloom, v_uv).rgb * u_strength, 0.0, 1.0), 0.0);
}
)";

// Fast approximate anti-aliasing on luma. The edge is horizontal when luma
// changes more across rows than across columns, so its neighbours across are
// N and S.
const char k_fxaa[] = R"(uniform float u_quality;
float luma_at(vec2 uv) { return dot(textureLod(u_tex, uv, 0.0).rgb, vec3(0.299, 0.587, 0.114)); }
float step_len(int i) { return i == 1 ? 1.0 : i <= 4 ? 1.5 : i <= 7 ? 2.0 : 4.0; }
void main() {
    vec2 px = u_rcp;
    vec2 uv = v_uv;
    bool hq = u_quality > 0.5;
    float M = luma_at(uv);
    float N = luma_at(uv + vec2(0.0, px.y));
    float S = luma_at(uv - vec2(0.0, px.y));
    float E = luma_at(uv + vec2(px.x, 0.0));
    float W = luma_at(uv - vec2(px.x, 0.0));
    float hi = max(M, max(max(N, S), max(E, W)));
    float lo = min(M, min(min(N, S), min(E, W)));
    float range = hi - lo;
    if (range < max(hq ? 0.0417 : 0.0625, 0.125 * hi)) {
        o = vec4(textureLod(u_tex, uv, 0.0).rgb, 1.0);
        return;
    }
    float NE = luma_at(uv + px);
    float NW = luma_at(uv + vec2(-px.x, px.y));
    float SE = luma_at(uv + vec2(px.x, -px.y));
    float SW = luma_at(uv - px);
    float across_cols = abs(NW + NE - 2.0 * N) + 2.0 * abs(W + E - 2.0 * M) + abs(SW + SE - 2.0 * S);
    float across_rows = abs(NW + SW - 2.0 * W) + 2.0 * abs(N + S - 2.0 * M) + abs(NE + SE - 2.0 * E);
    bool horz = across_rows >= across_cols;
    float l_neg = horz ? S : W;
    float l_pos = horz ? N : E;
    float g_neg = abs(l_neg - M);
    float g_pos = abs(l_pos - M);
    bool pos_side = g_pos > g_neg;
    vec2 across = horz ? vec2(0.0, px.y) : vec2(px.x, 0.0);
    if (!pos_side) across = -across;
    float grad_thr = 0.25 * max(g_neg, g_pos);
    float avg = 0.5 * (M + (pos_side ? l_pos : l_neg));
    vec2 along = horz ? vec2(px.x, 0.0) : vec2(0.0, px.y);
    vec2 start = uv + 0.5 * across;
    vec2 p1 = start - along;
    vec2 p2 = start + along;
    float e1 = luma_at(p1) - avg;
    float e2 = luma_at(p2) - avg;
    bool done1 = abs(e1) >= grad_thr;
    bool done2 = abs(e2) >= grad_thr;
    int steps = hq ? 11 : 7;
    for (int i = 1; i <= steps && !(done1 && done2); ++i) {
        float k = step_len(i);
        if (!done1) {
            p1 -= along * k;
            e1 = luma_at(p1) - avg;
            done1 = abs(e1) >= grad_thr;
        }
        if (!done2) {
            p2 += along * k;
            e2 = luma_at(p2) - avg;
            done2 = abs(e2) >= grad_thr;
        }
    }
    float d1 = horz ? (uv.x - p1.x) : (uv.y - p1.y);
    float d2 = horz ? (p2.x - uv.x) : (p2.y - uv.y);
    bool neg_nearer = d1 < d2;
    float len = d1 + d2;
    float edge_blend = 0.5 - min(d1, d2) / len;
    bool centre_below = M - avg < 0.0;
    bool end_below = (neg_nearer ? e1 : e2) < 0.0;
    if (end_below == centre_below) edge_blend = 0.0;
    float a = (2.0 * (N + S + E + W) + NE + NW + SE + SW) / 12.0;
    float t = clamp(abs(a - M) / range, 0.0, 1.0);
    t = (-2.0 * t + 3.0) * t * t;
    float sub_blend = t * t * 0.75;
    o = vec4(textureLod(u_tex, uv + max(edge_blend, sub_blend) * across, 0.0).rgb, 1.0);
}
)";

struct NamedText {
    const char* name;
    const char* text;
};

const NamedText k_shaders[] = {
    {"fxaa", k_fxaa},
    {"bloom_bright", k_bloom_bright},
    {"blur", k_blur},
    {"bloom_composite", k_bloom_composite},
};

const char k_preset_bloom[] = R"(pfx 1
# Glow comes only from 3D and additive primitives: the mask.
# The glow spreads past them. Generated frames reuse the real frame's glow
# (bright and blur passes) and run only the composite over their own picture.
# The bright pass reads the picture already scaled down and the composite
# blends onto the window, so no full-size copy is made.
pass bright
shader builtin:bloom_bright
input u_tex source_down
input u_mask mask
scale 0.25
format rgba16f
uniform u_thr 0.55
generated reuse

pass h1
shader builtin:blur
input u_tex previous
scale 0.25
format rgba16f
uniform u_dir 1 0
generated reuse

pass v1
shader builtin:blur
input u_tex previous
scale 0.25
format rgba16f
uniform u_dir 0 1
generated reuse

pass h2
shader builtin:blur
input u_tex previous
scale 0.25
format rgba16f
uniform u_dir 2 0
generated reuse

pass v2
shader builtin:blur
input u_tex previous
scale 0.25
format rgba16f
uniform u_dir 0 2
generated reuse

pass h3
shader builtin:blur
input u_tex previous
scale 0.25
format rgba16f
uniform u_dir 3 0
generated reuse

pass v3
shader builtin:blur
input u_tex previous
scale 0.25
format rgba16f
uniform u_dir 0 3
generated reuse

pass composite
shader builtin:bloom_composite
input u_bloom previous
uniform u_strength 1.0
blend screen
)";

const char k_preset_fxaa[] = R"(pfx 1
pass fxaa
shader builtin:fxaa
input u_tex source
uniform u_quality 0
)";

const char k_preset_fxaa_hq[] = R"(pfx 1
pass fxaa
shader builtin:fxaa
input u_tex source
uniform u_quality 1
)";

const NamedText k_presets[] = {
    {"bloom", k_preset_bloom},
    {"fxaa", k_preset_fxaa},
    {"fxaa_hq", k_preset_fxaa_hq},
};

const char* find(const NamedText* table, size_t n, const char* name) {
    if (!name) return nullptr;
    for (size_t i = 0; i < n; ++i)
        if (!std::strcmp(table[i].name, name)) return table[i].text;
    return nullptr;
}

}  // namespace

extern "C" const char* pfx_builtin_shader(const char* name) {
    return find(k_shaders, sizeof k_shaders / sizeof k_shaders[0], name);
}

extern "C" const char* pfx_builtin_preset(const char* name) {
    return find(k_presets, sizeof k_presets / sizeof k_presets[0], name);
}
