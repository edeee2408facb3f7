// Stereo eye pairs: two eye transactions from one checkpoint, published as a
// pair the presentation and an XR runtime can show, with a shed policy that
// skips pairs while they cost more than their budget.
#pragma once
#include <cstdint>

#include "runtime/gpu/pass/render_pass.h"

struct CPUState;

extern "C" {
// Draws one eye (0 left, 1 right); non-zero when it drew.
typedef int (*StereoEyeDrawFn)(CPUState* cpu, void* user, int eye);

// The request's second field carries the pair's period in guest frames (1..8).
int psx_mod_render_stereo(CPUState* cpu, const RenderPassRequest* request, StereoEyeDrawFn eye_draw, void* user);
// Both eyes with the same draw callback, read back as RGBA: left rows, then right.
int psx_mod_render_capture_rgba_pair(CPUState* cpu, const RenderPassRequest* request, RenderPassDrawFn draw,
                                     void* left, void* right, void* output, uint64_t output_bytes);
// Pair budget in milliseconds for a period; `source` (may be null) 0 derived,
// 1 set by a mod, 2 environment (PSX_STEREO_SHED_BUDGET_MS).
double shed_budget_ms(uint32_t period, uint32_t* source);
// 0 < ms < 1000 sets the mod budget, anything else clears it; returns ms.
double psx_mod_stereo_set_budget_ms(double ms);
void psx_mod_stereo_reset_budget(void);
int psx_mod_set_stereo_presentation(int mode);
int render_pass_stereo_pair_fresh(uint64_t pair_cycle, uint64_t now, uint64_t cycles_per_vblank);
// 1 while a pair or a capture pair runs.
int render_stereo_pair_busy(void);

// The renderer's side of a pair beyond its eye transactions.
struct RenderStereoGlSide {
    void (*stage_reset)(void);
    int (*publish)(uint64_t pair_id, uint64_t guest_cycle, const int32_t views[2][3]);
    int (*readback_pair)(int w, int h, void* output);
    int (*set_presentation)(int mode);
};
// Null puts the renderer's own operations back.
void render_stereo_set_gl_side(const RenderStereoGlSide* side);
// Host milliseconds for the shed policy and the pair timing; null: the host clock.
void render_stereo_set_clock(uint64_t (*clock)(void));

void gl_renderer_stereo_stage_reset(void);
int gl_renderer_stereo_publish(uint64_t pair_id, uint64_t guest_cycle, const int32_t views[2][3]);
int gl_renderer_stereo_stage_readback_pair(int w, int h, void* output);
int gl_renderer_stereo_set_presentation(int mode);
// Test only: marks an eye of the staging pair captured into `texture`, with
// no GL work, as a finished eye transaction leaves it.
void gl_renderer_stereo_stage_for_test(int eye, uint32_t texture, int width, int height);

// The published pair: its id (0 when none is valid) and guest cycle; one
// eye's texture, framebuffer and size (0 when there is no published pair).
uint64_t gl_stereo_published_pair(uint64_t* guest_cycle);
int gl_stereo_published_eye(int eye, uint32_t* texture, uint32_t* framebuffer, int* width, int* height);

// A new mod session: pair statistics, the shed policy and its geometry.
void render_stereo_reset_session(void);
void render_stereo_power_on_reset(void);
}
