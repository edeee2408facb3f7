// The present and interpolation programs' uniforms and the display settings
// the presentation reads.
#include "render/gl/gl_state.h"
#include "render/gl/pass/gl_pass.h"

#include "render/effects/post/postfx.h"
#include "render/gl/draw/gl_surfaces.h"
#include "render/gl/present/gl_hold.h"
#include "render/gl/present/gl_interp.h"
#include "render/gl/present/gl_present_frame.h"
#include "render/gl/present/gl_swap.h"
#include "render/gl/thread/gl_rt_backend.h"
#include "render/gl/xr/gl_xr_mirror.h"

// Runs before a context is made and after it is gone: every presentation
// object went with the context, so only the names are forgotten.
void gl_present_forget_size(void) {
    gl_present_frame_forget();
    gl_hold_forget();
    gl_interp_forget();
    gl_pass_forget();
    gl_xr_forget();
    gl_swap_forget();
    gl_surfaces_forget();
    postfx_gl_forget();
    rth_exec_forget_context();
}

// Locations belong to a linked program, so both programs must be linked before this runs, and it
// must run again when either is linked anew. A name the linker dropped gives -1, which glUniform
// calls ignore.
void gl_present_lookup_uniforms(void) {
    auto u = [](GLuint p, const char* n) { return g_glGetUniformLocation(p, n); };
    GlPresentUniforms& p = g_gl_programs.present_uniforms;
    p.tex = u(g_gl_programs.present, "u_tex");
    p.uv_rect = u(g_gl_programs.present, "u_uv_rect");
    p.tex_size = u(g_gl_programs.present, "u_tex_size");
    p.sharp_scale = u(g_gl_programs.present, "u_sharp_scale");
    p.sharp = u(g_gl_programs.present, "u_sharp");
    p.gamma = u(g_gl_programs.present, "u_gamma");
    p.chroma = u(g_gl_programs.present, "u_chroma");
    p.full_range = u(g_gl_programs.present, "u_full_range");
    p.scanline = u(g_gl_programs.present, "u_scanline");
    p.scanline_strength = u(g_gl_programs.present, "u_scanline_strength");
    p.scanline_lines = u(g_gl_programs.present, "u_scanline_lines");
    p.scanline_scale = u(g_gl_programs.present, "u_scanline_scale");
    GlInterpUniforms& i = g_gl_programs.interp_uniforms;
    i.prev = u(g_gl_programs.interp, "u_prev");
    i.curr = u(g_gl_programs.interp, "u_curr");
    i.alpha = u(g_gl_programs.interp, "u_alpha");
    i.uv_rect = u(g_gl_programs.interp, "u_uv_rect");
    i.blend_mode = u(g_gl_programs.interp, "u_blend_mode");
    i.gamma = u(g_gl_programs.interp, "u_gamma");
    i.scanline = u(g_gl_programs.interp, "u_scanline");
    i.scanline_strength = u(g_gl_programs.interp, "u_scanline_strength");
    i.scanline_lines = u(g_gl_programs.interp, "u_scanline_lines");
    i.scanline_scale = u(g_gl_programs.interp, "u_scanline_scale");
    i.full_range = u(g_gl_programs.interp, "u_full_range");
    i.tex_size = u(g_gl_programs.interp, "u_tex_size");
    i.sharp_scale = u(g_gl_programs.interp, "u_sharp_scale");
    i.sharp = u(g_gl_programs.interp, "u_sharp");
}

#include <cmath>

#include "render/gl/draw/gl_coherence.h"
#include "render/gl/present/gl_present.h"

int g_fmv_chroma = 0;
uint64_t g_fmv_chroma_frames = 0;
// Read by gl_renderer_present for CPU pictures: 0 samples nearest, 1 and up samples linearly when
// smoothing is asked for, and 2 and 3 also choose a sharper mode in the program.
int g_fmv_filter_cfg = 0;
int g_aspect_num = 4;
int g_aspect_den = 3;
int g_scanline_on = 0;
float g_scanline_strength = 0.5f;
float g_present_gamma = 1.0f;
int g_force_present_remaining = 0;

extern "C" int gl_renderer_set_fmv_chroma_smoothing(int on) {
    gl_rth_acquire("fmv_chroma");
    g_fmv_chroma = on ? 1 : 0;
    return g_fmv_chroma;
}

extern "C" int gl_renderer_fmv_chroma_smoothing(void) {
    gl_rth_acquire("fmv_chroma");
    return g_fmv_chroma;
}

extern "C" uint64_t gl_renderer_fmv_chroma_frames(void) {
    gl_rth_acquire("fmv_chroma_stats");
    return g_fmv_chroma_frames;
}

extern "C" void gl_renderer_set_fmv_filter(int mode) {
    gl_rth_acquire("set_fmv_filter");
    if (mode >= 0 && mode <= 3) g_fmv_filter_cfg = mode;
}

extern "C" int gl_renderer_fmv_filter(void) { return g_fmv_filter_cfg; }

// Numerator and denominator are replaced together, so an invalid half never mixes with an old
// value: 16 and 0 give 4:3, not 16:3.
extern "C" int gl_renderer_set_display_aspect(int num, int den) {
    gl_rth_acquire("set_display_aspect");
    if (num > 0 && den > 0) {
        g_aspect_num = num;
        g_aspect_den = den;
    } else {
        g_aspect_num = 4;
        g_aspect_den = 3;
    }
    return g_aspect_num;
}

extern "C" void gl_renderer_get_display_aspect(int* num, int* den) {
    // Either pointer may be null when the caller wants just one of the two.
    if (num) *num = g_aspect_num;
    if (den) *den = g_aspect_den;
}

extern "C" int gl_renderer_set_scanlines(int on, float strength) {
    gl_rth_acquire("set_scanlines");
    g_scanline_on = on ? 1 : 0;
    // NaN fails both comparisons of the clamp below and would reach the uniform unchanged, so it
    // becomes 0 first.
    if (std::isnan(strength)) strength = 0.0f;
    g_scanline_strength = strength < 0.0f ? 0.0f : strength > 1.0f ? 1.0f : strength;
    return g_scanline_on;
}

extern "C" int gl_renderer_get_scanlines(float* strength) {
    if (strength) *strength = g_scanline_strength;
    return g_scanline_on;
}

extern "C" void gl_renderer_set_post_gamma(float g) {
    gl_rth_acquire("set_post_gamma");
    // Without this an infinite value would be clamped to an end of the range, and NaN would pass
    // through the clamp untouched.
    if (!std::isfinite(g)) g = 1.0f;
    g = g < 0.5f ? 0.5f : g > 3.0f ? 3.0f : g;
    // Values next to neutral snap to exactly 1: 1.004 becomes 1.0, while 1.01 is kept.
    if (std::fabs(g - 1.0f) <= 0.005f) g = 1.0f;
    // Setting the same curve again returns before anything is marked dirty, so repeated calls
    // force no redraw.
    if (g == g_present_gamma) return;
    g_present_gamma = g;
    // Redraw everything with the new curve.
    present_dirty_rect(0, 0, 1023, 511, 1);
    // The skip tests of both surface paths demand a count of 0, and each completed present takes
    // one off, so the next two are drawn even if the picture stands still.
    g_force_present_remaining = 2;
}

extern "C" float gl_renderer_get_post_gamma(void) { return g_present_gamma; }

// Draws into whatever framebuffer the caller has bound; only the viewport is set here. The source
// rectangle must have width and height, because its spans are divisors below.
void gl_present_draw(GLuint tex, const GlPresentDraw& d) {
    const GlPresentUniforms& u = g_gl_programs.present_uniforms;
    g_glUseProgram(g_gl_programs.present);
    g_glActiveTexture(GL_TEXTURE0);
    g_glBindTexture(GL_TEXTURE_2D, tex);
    const GLint filter = d.linear ? GL_LINEAR : GL_NEAREST;
    g_glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    g_glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    g_glUniform1i(u.tex, 0);
    g_glUniform4f(u.uv_rect, d.uv[0], d.uv[1], d.uv[2], d.uv[3]);
    g_glUniform2f(u.tex_size, float(d.tex_w), float(d.tex_h));
    // Output pixels per source texel on each axis. A 640 texel wide texture shown from u 0 to 0.5
    // across 1280 pixels gives 1280 / (640 * 0.5) = 4.
    g_glUniform2f(u.sharp_scale, float(d.out_w) / (float(d.tex_w) * (d.uv[2] - d.uv[0])),
                  float(d.out_h) / (float(d.tex_h) * (d.uv[3] - d.uv[1])));
    g_glUniform1i(u.sharp, d.sharp);
    g_glUniform1i(u.chroma, d.chroma);
    g_glUniform1f(u.gamma, g_present_gamma);
    const float lines = float(d.tex_h) * (d.uv[3] - d.uv[1]);  // source lines shown
    g_glUniform1i(u.scanline, g_scanline_on);
    g_glUniform1f(u.scanline_strength, g_scanline_strength);
    g_glUniform1f(u.scanline_lines, float(d.tex_h));
    // Output rows per source line: 240 lines shown on 960 rows give 4. The line count passed above
    // is the whole texture's height, not the part shown.
    g_glUniform1f(u.scanline_scale, float(d.out_h) / lines);
    g_glViewport(d.x, d.y, d.out_w, d.out_h);
    g_glBindVertexArray(g_gl_arrays.present);
    g_glDrawArrays(GL_TRIANGLES, 0, 3);
    // Counts draws made with smoothing on, so the figure stays still while the option is off;
    // gl_renderer_present adds to the same counter.
    if (d.chroma) ++g_fmv_chroma_frames;
    gl_state_settle();
}

// Binds prev to unit 0 and curr to unit 1 and gives both the same filter, rectangle and viewport,
// so the program can blend them by alpha at the same coordinates. Both must share the layout
// described by d, since one tex_w and tex_h serve for the two.
void gl_interp_draw(GLuint prev, GLuint curr, float alpha, int blend_mode, const GlPresentDraw& d) {
    const GlInterpUniforms& u = g_gl_programs.interp_uniforms;
    g_glUseProgram(g_gl_programs.interp);
    const GLint filter = d.linear ? GL_LINEAR : GL_NEAREST;
    const GLuint tex[2] = {prev, curr};
    for (int i = 0; i < 2; ++i) {
        g_glActiveTexture(GLenum(GL_TEXTURE0 + i));
        g_glBindTexture(GL_TEXTURE_2D, tex[i]);
        g_glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
        g_glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    }
    g_glUniform1i(u.prev, 0);
    g_glUniform1i(u.curr, 1);
    g_glUniform1f(u.alpha, alpha);
    g_glUniform1i(u.blend_mode, blend_mode);
    // A program keeps its uniform values between draws, so the mode is written each time even
    // though it is constant here.
    g_glUniform1i(u.full_range, 0);
    g_glUniform4f(u.uv_rect, d.uv[0], d.uv[1], d.uv[2], d.uv[3]);
    g_glUniform1f(u.gamma, g_present_gamma);
    const float lines = float(d.tex_h) * (d.uv[3] - d.uv[1]);
    g_glUniform1i(u.scanline, g_scanline_on);
    g_glUniform1f(u.scanline_strength, g_scanline_strength);
    g_glUniform1f(u.scanline_lines, float(d.tex_h));
    g_glUniform1f(u.scanline_scale, float(d.out_h) / lines);
    g_glViewport(d.x, d.y, d.out_w, d.out_h);
    g_glBindVertexArray(g_gl_arrays.present);
    g_glDrawArrays(GL_TRIANGLES, 0, 3);
    // Drops curr from unit 1 after the draw, so the second texture does not stay bound there; prev
    // remains on unit 0.
    g_glActiveTexture(GL_TEXTURE1);
    g_glBindTexture(GL_TEXTURE_2D, 0);
    gl_state_settle();
}
