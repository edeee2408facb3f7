// The held picture: the last present kept so it can be shown again, the blank
// present, forgetting presentation history and the CPU copy of VRAM.
#pragma once
#include "render/gl/gl_entry.h"
#include "render/gl/present/gl_present_frame.h"

enum : int { k_hold_none = 0, k_hold_window = 1, k_hold_native = 2 };

extern GLuint g_hold_tex, g_hold_fbo;
extern int g_hold_tw, g_hold_th;
extern int g_hold_kind;
extern int g_hold_force_4_3, g_hold_linear;

// Makes the texture max(w,1) x max(h,1) (kept when unchanged).
void hold_ensure_tex(int w, int h);
void hold_capture_drawable(void);
void hold_capture_native_fbo(GLuint fbo, int sx, int sy, int sw, int sh, int force_4_3, int linear);
// Where a window copy of tw x th goes in a W x H window, keeping its shape.
GlFitRect hold_fit_window_copy(int tw, int th, int win_w, int win_h);
void gl_hold_forget(void);

extern "C" {
int gl_renderer_present_hold_last(void);
void gl_renderer_present_blank(void);
void gl_renderer_invalidate_present(void);
void gl_renderer_sync_cpu(void);
// Nothing held.
void gl_hold_power_on_reset(void);
}
