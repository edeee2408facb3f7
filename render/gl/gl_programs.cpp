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

const char* const k_gl_present_fs = R"(#version 330 core
uniform sampler2D u_tex;
uniform float u_gamma;
in vec2 v_uv;
out vec4 frag;
void main() {
    vec3 c = texture(u_tex, v_uv).rgb;
    if (u_gamma > 0.0 && u_gamma != 1.0) c = pow(max(c, 0.0), vec3(1.0 / u_gamma));
    frag = vec4(c, 1.0);
}
)";

const char* const k_gl_interp_fs = R"(#version 330 core
uniform sampler2D u_prev;
uniform sampler2D u_curr;
uniform float u_alpha;
in vec2 v_uv;
out vec4 frag;
void main() { frag = vec4(mix(texture(u_prev, v_uv).rgb, texture(u_curr, v_uv).rgb, u_alpha), 1.0); }
)";

// Positions arrive in native VRAM pixels; the scaled copy is addressed through
// u_xscale/u_xcenter (native-wide views) and u_shift.
const char* const k_gl_geo_vs = R"(#version 330 core
layout(location = 0) in vec3 a_pos;
layout(location = 1) in vec4 a_col;
uniform float u_xscale;
uniform float u_xcenter;
uniform float u_xoff;
uniform float u_xhalf;
uniform int u_shift;
out vec4 v_col;
void main() {
    float x = (a_pos.x - u_xcenter) * u_xscale + u_xcenter + u_xoff;
    gl_Position = vec4(x / u_xhalf - 1.0, a_pos.y / 256.0 - 1.0, a_pos.z, 1.0);
    v_col = a_col;
}
)";

const char* const k_gl_geo_fs = R"(#version 330 core
in vec4 v_col;
out vec4 frag;
void main() { frag = v_col; }
)";

const char* const k_gl_tex_vs = R"(#version 330 core
layout(location = 0) in vec3 a_pos;
layout(location = 1) in vec4 a_col;
layout(location = 2) in vec2 a_uv;
uniform float u_xscale;
uniform float u_xcenter;
uniform float u_xoff;
uniform float u_xhalf;
uniform int u_shift;
out vec4 v_col;
out vec2 v_uv;
void main() {
    float x = (a_pos.x - u_xcenter) * u_xscale + u_xcenter + u_xoff;
    gl_Position = vec4(x / u_xhalf - 1.0, a_pos.y / 256.0 - 1.0, a_pos.z, 1.0);
    v_col = a_col;
    v_uv = a_uv;
}
)";

const char* const k_gl_tex_fs = R"(#version 330 core
uniform usampler2D u_vram;
uniform usampler2D u_palette;
uniform sampler2D u_hd_texture;
uniform float u_aniso;
in vec4 v_col;
in vec2 v_uv;
layout(location = 0, index = 0) out vec4 frag;
layout(location = 0, index = 1) out vec4 blend_factor;
void main() {
    uint t = texelFetch(u_vram, ivec2(v_uv), 0).r;
    if (t == 0u) discard;
    vec3 c = vec3(float(t & 31u), float((t >> 5) & 31u), float((t >> 10) & 31u)) * (8.0 / 255.0);
    frag = vec4(c * v_col.rgb * 2.0, (t & 0x8000u) != 0u ? 1.0 : 0.0);
    blend_factor = vec4(1.0);
}
)";

const char* const k_gl_blit_vs = R"(#version 330 core
layout(location = 0) in vec2 a_pos;
uniform int u_shift;
void main() { gl_Position = vec4(a_pos.x / 512.0 - 1.0, a_pos.y / 256.0 - 1.0, 0.0, 1.0); }
)";

const char* const k_gl_blit_hi_vs = R"(#version 330 core
layout(location = 0) in vec2 a_pos;
uniform int u_shift;
uniform float u_xoff;
uniform float u_xhalf;
void main() { gl_Position = vec4((a_pos.x + u_xoff) / u_xhalf - 1.0, a_pos.y / 256.0 - 1.0, 0.0, 1.0); }
)";

// Exact copy of the source texel at (fragment - u_off) / u_div; u_pass keeps
// only texels whose bit 15 (alpha) matches when it is 0 or 1, everything when
// it is -1.
const char* const k_gl_blit_fs = R"(#version 330 core
uniform sampler2D u_src;
uniform ivec2 u_off;
uniform int u_div;
uniform int u_pass;
out vec4 frag;
void main() {
    int d = max(u_div, 1);
    vec4 c = texelFetch(u_src, (ivec2(gl_FragCoord.xy) - u_off) / d, 0);
    if (u_pass >= 0 && (c.a >= 0.5) != (u_pass == 1)) discard;
    frag = c;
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
