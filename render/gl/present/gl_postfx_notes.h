// Which surface and rectangle the last present showed, noted for the
// post-effect chain's stencil-class and depth inputs; the chain reads the
// notes and clears them after the present.
#pragma once
#include <cstdint>

#include "render/gl/gl_entry.h"

// A source note: valid flag, the surface's depth-stencil renderbuffer and
// framebuffer, its texture size and the picture's rectangle in it (x0, y0,
// x1, y1, texels).
extern int g_mask_src_valid;
extern GLuint g_mask_src_rb, g_mask_src_fbo;
extern int g_mask_src_tw, g_mask_src_th;
extern int g_mask_src[4];
// The same for the centre part of a wide picture, with the centre's
// horizontal range as fractions of the picture width.
extern int g_mask_ctr_valid;
extern GLuint g_mask_ctr_rb, g_mask_ctr_fbo;
extern int g_mask_ctr_tw, g_mask_ctr_th;
extern int g_mask_ctr[4];
extern float g_mask_ctr_x0, g_mask_ctr_x1;
// Set by the post-effect chain while its depth input is on (a setting of the
// run: a reboot keeps it).
extern int g_pfx_depth_on;

extern "C" {
void postfx_note_source(GLuint fbo, GLuint tex, float extent_w, float extent_h, int sx, int sy, int sw, int sh);
void postfx_note_center(GLuint fbo, GLuint tex, float extent_w, float extent_h, int sx, int sy, int centre_w, int sh,
                        int offset, int wide_w);
// Both notes invalid.
void gl_postfx_notes_power_on_reset(void);
}
