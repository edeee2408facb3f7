// Neighbours of the OpenGL presentation that are not built yet: temporal
// blending takes no frame, post effects note nothing and no stereo pair is
// ever available.
#include <cstdint>

#include "render/gl/gl_diag.h"
#include "render/gl/gl_entry.h"
#include "render/gl/gl_postfx_notes.h"
#include "render/gl/interp_diag.h"

extern "C" void gl_renderer_set_interpolation_suspended(int) {}
extern "C" int interp_capture(GLuint, int, int, int, int, int, int, int, int, int, int) { return 0; }
extern "C" void interp_present_source_interval(void) {}
extern "C" void interp_reset(void) {}
extern "C" void postfx_note_source(GLuint, GLuint, float, float, int, int, int, int) {}
// No note is ever taken: the post effects see no source to mask or map.
int s_mask_src_valid = 0;
GLuint s_mask_src_rb = 0, s_mask_src_fbo = 0;
int s_mask_src_tw = 0, s_mask_src_th = 0;
int s_mask_src[4] = {};
int s_mask_ctr_valid = 0;
GLuint s_mask_ctr_rb = 0, s_mask_ctr_fbo = 0;
int s_mask_ctr_tw = 0, s_mask_ctr_th = 0;
int s_mask_ctr[4] = {};
float s_mask_ctr_x0 = 0.0f, s_mask_ctr_x1 = 0.0f;
int g_pfx_depth_on = 0;
extern "C" int gl_renderer_stereo_available(void) { return 0; }

// No temporal blending: off, nothing captured.
extern "C" void gl_renderer_interpolation_diag(uint32_t* enabled, uint32_t* suspended, int32_t* history,
                                               double* host_hz, double* target_hz, uint64_t* swaps) {
    if (enabled) *enabled = 0;
    if (suspended) *suspended = 0;
    if (history) *history = 0;
    if (host_hz) *host_hz = 0.0;
    if (target_hz) *target_hz = 0.0;
    if (swaps) *swaps = 0;
}
extern "C" void gl_renderer_interpolation_source_diag(int32_t* flip_source, int32_t* flip_period, uint64_t* captures,
                                                      uint64_t* duplicates) {
    if (flip_source) *flip_source = 0;
    if (flip_period) *flip_period = 0;
    if (captures) *captures = 0;
    if (duplicates) *duplicates = 0;
}
