// Redrawing a captured real frame at a generated instant, the restore of the
// renderer's drawing state afterwards and the composition to the window.
// Render thread only, with the context current.
#pragma once
#include <cstdint>

#include "render/effects/framegen/fg_capture.h"
#include "render/gl/gl_entry.h"

// Grows the position buffers to n primitives; 0 when they cannot grow.
int fg_pos_reserve(uint32_t n);

void fg_replay(const FgFrameSlot* other, const FgFrameSlot* frame, double t, GLuint wide_fbo);
// Whether the last replay put any primitive of `frame` (the frame it drew
// from) somewhere else: false means the picture is that real frame again.
bool fg_replay_moved(const FgFrameSlot* frame);
int fg_prim_moves_alone(const FgPrimList* prims, int i);
void fg_state_apply(const int32_t* state, GLuint wide_surface);
void fg_compose(const FgFrameSlot* frame, GLuint wide_fbo, GLuint wide_tex, int linear, int force_4_3);

// Frees the position buffers and clears the flags.
void fg_replay_power_on_reset(void);
