// The present and interpolation programs' uniforms and the display settings
// the presentation reads.
#include "render/gl/gl_state.h"

namespace {
int s_present_w = 0;
int s_present_h = 0;
}  // namespace

void gl_present_forget_size(void) { s_present_w = s_present_h = 0; }

// Caches uniform locations of the present and blend programs, so that drawing needs no lookup by
// name. Both programs must already be linked and their context current. Linking either again can
// change its locations, so this must then be repeated. A name the linked program doesn't use gives
// -1, which glUniform calls silently ignore.
void gl_present_lookup_uniforms(void) {
    auto u = [](GLuint p, const char* n) { return g_glGetUniformLocation(p, n); };
    GlPresentUniforms& p = s_present_u;
    p.tex = u(s_present_prog, "u_tex");
    p.uv_rect = u(s_present_prog, "u_uv_rect");
    p.tex_size = u(s_present_prog, "u_tex_size");
    p.sharp_scale = u(s_present_prog, "u_sharp_scale");
    p.sharp = u(s_present_prog, "u_sharp");
    p.gamma = u(s_present_prog, "u_gamma");
    p.chroma = u(s_present_prog, "u_chroma");
    p.scanline = u(s_present_prog, "u_scanline");
    p.scanline_strength = u(s_present_prog, "u_scanline_strength");
    p.scanline_lines = u(s_present_prog, "u_scanline_lines");
    p.scanline_scale = u(s_present_prog, "u_scanline_scale");
    // Locations belong to one program: u_gamma may have another number here than above, so the
    // shared names need their own lookup.
    GlInterpUniforms& i = s_interp_u;
    i.prev = u(s_interp_prog, "u_prev");
    i.curr = u(s_interp_prog, "u_curr");
    i.alpha = u(s_interp_prog, "u_alpha");
    i.uv_rect = u(s_interp_prog, "u_uv_rect");
    i.blend_mode = u(s_interp_prog, "u_blend_mode");
    i.gamma = u(s_interp_prog, "u_gamma");
    i.scanline = u(s_interp_prog, "u_scanline");
    i.scanline_strength = u(s_interp_prog, "u_scanline_strength");
    i.scanline_lines = u(s_interp_prog, "u_scanline_lines");
    i.scanline_scale = u(s_interp_prog, "u_scanline_scale");
}
