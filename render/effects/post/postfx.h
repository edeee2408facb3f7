// The post-effect stages at present: built-in bloom, the user preset, FXAA and
// high-quality FXAA, run in that order over the picture in the window's back
// buffer before the swap. Runs on the thread that owns the GL context.
#pragma once
#include <cstdint>

#include "render/gl/gl_entry.h"

extern "C" {
// (x, y, w, h): the picture in window pixels, origin bottom left. `capture`:
// the mask and depth may be rebuilt from the noted source; `real_frame` 0 for
// a generated frame (FXAA skipped, reusable passes kept from the last real one).
void postfx_present(int capture, int real_frame, int x, int y, int w, int h);
// Bloom strength above 0, a user preset set, or anti-aliasing mode 1 or 2.
int postfx_any_on(void);
// 1 when the stage's chain is loaded (parsed on first use), 0 when it failed now or before.
int pfx_stage_load(int stage);
}

// Texture kinds: 1 RGBA16F, -2 R32F, -1 R8, else RGBA8. Creates the name when 0.
void pfx_tex_alloc(GLuint* tex, int w, int h, int kind, int nearest);
// Eye 0 or 1: the stencil's value-2 marks of the renderbuffer's target as a
// texture over the source rectangle (x0, y0, x1, y1).
void pfx_surf_mask(int eye, GLuint rb, int w, int h, const int src[4]);
// Eye 0 or 1: the depth of (0, 0, w, h) of the source framebuffer.
void pfx_surf_depth(int eye, GLuint src_fbo, GLuint rb, int w, int h);
// Eye's depth over columns [c0, c1) of the depth map, as screen depth.
void pfx_depth_map(int eye, const int src[4], int c0, int c1, int h);

// Every GL object of the post effects deleted (context still current), or
// forgotten (context gone). The parsed chains stay.
void postfx_gl_free(void);
void postfx_gl_forget(void);

extern "C" {
// Test seams: the mask and depth textures with their validity, and the
// object count the post effects hold.
GLuint postfx_mask_tex_for_test(int* ok);
GLuint postfx_depth_tex_for_test(int* ok);
int postfx_gl_objects_for_test(void);
// Every setting, stage and GL object back to the start of a run.
void postfx_reset_for_test(void);
// Notes the whole of a w x h render target (framebuffer and its depth-stencil
// renderbuffer) as the next present's source.
void postfx_note_target_for_test(GLuint fbo, GLuint rb, int w, int h);
}
