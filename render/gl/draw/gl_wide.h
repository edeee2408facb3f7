// Native-wide surfaces of the OpenGL renderer: the four slots, the current
// wide target and view, their stencil tracking, and the backend's wide
// operations.
#pragma once
#include <cstdint>

#include "render/gl/draw/gl_surfaces.h"

// Framebuffer of the current wide target (0: none) and the VRAM x it extends.
extern GLuint g_wide_cur;
extern int g_wide_cur_base;
// The local viewport (all 0 while off).
extern int view_enabled, view_shift, view_pad_left, view_pad_right;

// The slot bound to `base`, else a newly allocated one; 0 when none can be had.
GLuint wide_fbo_for(int base);
// Replays the queue and deletes every surface.
void wide_free_all(void);
// Slot index of a wide framebuffer, -1 when none.
int wide_slot_of(GLuint fbo);

// Binds the current wide target for a draw at once: viewport, the view's
// columns over the drawing-area rows as scissor, and the primitive programs
// placed at x offset `xoff`. Answers the surface's scale, 0 when nothing is
// bound.
int wide_target_begin(int xoff);

// Stencil tracking in surface columns and rows.
void wst_note_draw(GLuint target, const float* v, int count, int stride, int xoff, float stretch, float centre,
                   int skip);
void wst_add(int slot, int x0, int y0, int x1, int y1);
void wide_stencil_ready(void);
void wst_rebuild(int slot, int margins_only);

// Names forgotten with the context.
void gl_wide_forget(void);
// The slot whose stencil a mask-checked draw into `target` must rebuild
// first, -1 when none needs it.
int wide_stencil_slot(GLuint target);

// A flat rectangle spanning the whole 4:3 part of the current wide surface is
// a backdrop: begin (before its triangles are added) answers whether it is
// one and keeps them out of the wide surface; end fills its rows across the
// surface's whole width.
bool wide_backdrop_begin(int x, int w);
void wide_backdrop_end(int y, int h, uint16_t colour, int semi);

// 15-bit VRAM colour to a clear colour of the surfaces.
void wide_clear_colour(uint16_t colour, float* rgba);

// Backend slots 33-40 and 44.
void glb_wide_configure(int width, int offset);
int glb_wide_set_view(int view, int shift, int pad_left, int pad_right);
// GL surfaces have no processor copy: the answer is always null.
uint16_t* glb_wide_set_target(int base);
int glb_wide_disable_target(void);
int glb_wide_clear(int base, int y, int h, uint16_t colour);
void glb_wide_clear_margins(int base, int y, int h, uint16_t colour, int sides);
int glb_render_wide_display(uint32_t* out, int pitch_bytes, int base, int y, int h);
int glb_wide_dump_full(uint32_t* out, int capacity_pixels, int* w, int* h, int base);
int glb_wide_feedback_rect(int src_base, int sx, int sy, int dx, int dy, int w, int h, int red, int green, int blue,
                           int raw, int cls);

extern "C" {
int gl_renderer_set_wide_fast(int on);
int gl_renderer_get_wide_fast(void);
// 1 while draws also go into a native-wide surface.
int gl_wide_target_current(void);
// Width, margin, view and target off; surfaces freed when a context holds them.
void gl_wide_power_on_reset(void);
}
