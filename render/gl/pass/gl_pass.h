// The OpenGL side of render transactions shared between its files: the
// active pass, its counters, offscreen targets and the capture of a region.
#pragma once
#include <cstdint>

#include "render/gl/gl_entry.h"
#include "runtime/gpu/pass/render_pass.h"

// A captured region of VRAM (pixels); wide: from the native-wide surface.
struct PassRegion {
    int x, y, w, h;
    int wide;
};

extern int g_pass_local;
extern uint64_t g_pass_leaks, g_pj_total, g_pb_reused, g_local_commits;
// GL objects made by the pass side and by generation reservation.
extern uint64_t g_pass_allocs, g_pass_allocs_begin;
extern int g_pv_ok;
extern PassBeginDiag g_pass_begin_diag;

// (Re)creates an offscreen colour target, with a depth-stencil renderbuffer
// when `rb` is given; 1 when complete. The recorded size is 0 after a failure.
int pass_make_color_fbo(GLuint* tex, GLuint* rb, GLuint* fbo, int* w_out, int* h_out, int w, int h, GLenum ifmt,
                        GLenum fmt, GLenum type);
// Copies the region (scaled) of the target into `tex`, which has that size.
void pass_capture_into(GLuint tex, const PassRegion* region);
// Flat and textured batches, then the pending processor upload.
void pass_flush_all(void);

extern "C" {
// The renderer's side of a transaction (RenderPassGlSide), handed over at
// start-up by gl_pass_register.
int gl_renderer_pass_unavailable(void);
int gl_renderer_stereo_unavailable(void);
int gl_renderer_local_view_unavailable(void);
int gl_renderer_pass_begin(int x, int y, int w, int h, int open, uint64_t period, int reuse);
int gl_renderer_local_view_begin(int x, int y, int w, int h);
int gl_renderer_stereo_begin(int x, int y, int w, int h, int reuse);
void gl_renderer_pass_end(uint32_t alpha_q16, int commit);
int gl_renderer_local_view_end(int commit);
int gl_renderer_stereo_end(int eye, int commit);
void gl_renderer_pass_begin_diag(PassBeginDiag* out);
uint64_t gl_renderer_pass_leaks(void);
int gl_renderer_pass_verify_vram(void);
void gl_renderer_pass_note_cost(uint64_t ticks);
void gl_renderer_pass_service_presents(void);
int gl_renderer_pass_set_flip_shown(int flag);
void gl_renderer_stereo_reset(void);
void gl_renderer_pass_draw_counts(uint64_t* primitives, uint64_t* textured, uint64_t* work);

// The shared begin: kind 0 pass, 1 stereo eye, 2 local view.
int transaction_begin(int x, int y, int w, int h, int open, uint64_t period, int reuse, int kind);
// keep = 1 leaves the drawn colour (a committed local view).
int transaction_restore_ex(int keep);
int gl_renderer_pass_ready(void);
// Projected triangles can be drawn now: in a pass whenever the pipeline is
// ready; otherwise on a native-wide surface, outside HD texture mode, dual
// raster and the 24-bit skip.
int gl_renderer_projective_supported(void);
// Allowed when there is no transaction, else the journal's decision.
int pass_refuse_write(const char* op, int x, int y, int w, int h);
// The stereo pair keeps the eye's rectangle for its capture; 0 refuses the eye.
int gl_stereo_stage_rect(int x, int y, int w, int h);
// PSX_RENDER_PASS_REFUSE or the forced refusal.
int gl_pass_refuse_switch(void);
// The stereo pair's eye textures: freed, or only forgotten with a lost context.
void gl_stereo_shutdown(void);
void gl_stereo_forget(void);
// Back to power-on; GL names forgotten (the context keeps or takes them).
void gl_pass_power_on_reset(void);
// Frees the GL objects and buffers of the pass side (renderer shutdown).
void gl_pass_shutdown(void);
// Names forgotten with a lost context.
void gl_pass_forget(void);
// Test seam: the next `n` offscreen targets (and generation textures) fail.
void gl_pass_fail_allocations_for_test(int n);
// GL objects the pass side holds now (textures, renderbuffers, framebuffers).
int gl_pass_objects_held(void);
}
