// The mask-bit stencil (bit 0) rebuilt from the target's alpha, and the
// copy/stencil scratch texture.
#pragma once
#include "render/gl/gl_entry.h"

// 0 while texels with bit 15 were written without recording it in the stencil.
extern int g_stencil_valid;

// Rebuilds stale mask stencils; nothing unless they are marked invalid.
void rebuild_mask_stencils(void);
// The whole stencil of a w x h target.
void rebuild_target_stencil(GLuint fbo, int w, int h);
// A rectangle of a tw x th target, in tiles of at most 2048 x 2048.
void rebuild_target_stencil_tiled(GLuint fbo, int tw, int th, int x, int y, int w, int h);
// Grows an RGBA8 scratch texture to at least need_w x need_h. On refusal the
// message is written once per flag and the answer is false.
bool stage_tex_grow(GLuint tex, int* w, int* h, int need_w, int need_h, const char* name, int* refused);

// The stencil state of one pass of a VRAM copy: pass 1 copies texels without
// bit 15, pass 2 those with it; the stencil follows the copy's mask rules.
void gl_copy_stencil(int pass, int mask_set, int mask_check);

// After the programs exist: the one-pass rebuild program when the driver
// can export stencil values from a shader.
void gl_stencil_setup(void);

extern "C" {
// The mask stencil counts as stale from now on (tests and state loads).
void gl_renderer_invalidate_stencil(void);
// Test hook: 0 keeps rebuilds on the clear-and-discard passes even when the
// one-pass program exists; answers whether that program exists.
int gl_stencil_one_pass_for_test(int allowed);
}
