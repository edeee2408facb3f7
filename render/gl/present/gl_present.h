// Display settings read by the presentation and the present program's draw.
#pragma once
#include <cstdint>

#include "render/gl/gl_entry.h"

extern int g_fmv_chroma;
extern uint64_t g_fmv_chroma_frames;
extern int g_fmv_filter_cfg;
extern int g_aspect_num, g_aspect_den;
extern int g_scanline_on;
extern float g_scanline_strength;
extern float g_present_gamma;
// Coming presents that must not be skipped as unchanged.
extern int g_force_present_remaining;

// One image through the present program into the bound framebuffer.
struct GlPresentDraw {
    int tex_w, tex_h;   // source texture size
    float uv[4];        // source rectangle x0, y0, x1, y1 in texture coordinates
    int x, y, out_w, out_h;  // viewport
    int linear;         // texture filtering
    int sharp;          // filter mode 0..3
    int chroma;         // movie chroma smoothing
};
void gl_present_draw(GLuint tex, const GlPresentDraw& d);
// Two frames blended by the interpolation program (sharp and chroma unused).
void gl_interp_draw(GLuint prev, GLuint curr, float alpha, int blend_mode, const GlPresentDraw& d);

extern "C" {
int gl_renderer_set_fmv_chroma_smoothing(int on);
int gl_renderer_fmv_chroma_smoothing(void);
uint64_t gl_renderer_fmv_chroma_frames(void);
// 0..3 are stored; other values are ignored.
void gl_renderer_set_fmv_filter(int mode);
int gl_renderer_fmv_filter(void);
// Both above 0 are stored, otherwise 4:3; returns the stored numerator.
int gl_renderer_set_display_aspect(int num, int den);
void gl_renderer_get_display_aspect(int* num, int* den);
int gl_renderer_set_scanlines(int on, float strength);
int gl_renderer_get_scanlines(float* strength);
void gl_renderer_set_post_gamma(float g);
float gl_renderer_get_post_gamma(void);
// The window system lost part of the window's picture (uncovered, moved onto
// the screen): the next present that would be skipped draws. Any thread.
void gl_renderer_note_window_exposed(void);
}
