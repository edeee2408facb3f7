// Redrawing a captured real frame at a generated instant, the restore of the
// renderer's drawing state afterwards and the composition to the window.
// Render thread only, with the context current.
#pragma once
#include <cstdint>

#include "render/effects/framegen/fg_capture.h"
#include "render/gl/gl_entry.h"

// 1 while only moving elements and cars are redrawn over a reprojection.
extern int g_fg_replay_objects_only;
// Set while the image being composed came from a reprojection this tick.
extern int g_fg_reprojected_now;
// Screen positions per primitive (three each, relative to the display); a NaN
// x is a primitive not drawn.
extern float *g_fg_px, *g_fg_py;
extern uint32_t g_fg_pos_cap;
// Per-view margins (left, top, right, bottom) the placement leaves.
extern float g_fg_margin[16];
// Moving-element flags of the reprojection (one per primitive) and their count.
extern uint8_t* g_rp_needle;
extern uint32_t g_rp_needle_n;

// Grows the position buffers to n primitives; 0 when they cannot grow.
int fg_pos_reserve(uint32_t n);

void fg_replay(const FgFrameSlot* other, const FgFrameSlot* frame, double t, GLuint wide_fbo);
int rp_is_car(const FgPrimList* prims, int i);
void fg_state_apply(const int32_t* state, GLuint wide_surface);
void fg_compose(const FgFrameSlot* frame, GLuint wide_fbo, GLuint wide_tex, int linear, int force_4_3);

// Frees the position buffers and clears the flags.
void fg_replay_power_on_reset(void);
