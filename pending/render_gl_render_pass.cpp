// The renderer's side of stereo eye pairs until it is built: no pair pipeline
// exists, so every eye begin is refused and nothing is staged, drawn, counted
// or dumped.
#include "render/gl/gl_pass.h"
#include "render/gl/pass_diag.h"
#include "render/gl/render_pass.h"

extern "C" int gl_renderer_stereo_unavailable(void) { return RENDER_PASS_NO_PIPELINE; }
extern "C" int gl_renderer_stereo_begin(int, int, int, int, int) { return 0; }
extern "C" int gl_renderer_stereo_end(int, int) { return 0; }
extern "C" void gl_renderer_stereo_reset(void) {}
extern "C" int gl_stereo_stage_rect(int, int, int, int) { return 0; }
extern "C" void gl_renderer_pass_draw_counts(uint64_t* primitives, uint64_t* textured, uint64_t* work) {
    if (primitives) *primitives = 0;
    if (textured) *textured = 0;
    if (work) *work = 0;
}

extern "C" void render_stereo_pair_stats(StereoPairStats* out) {
    if (out) *out = StereoPairStats{};
}
extern "C" void gl_renderer_stereo_diag(GlStereoDiag* out) {
    if (out) *out = GlStereoDiag{};
}
extern "C" int gl_renderer_stereo_capture_records(GlStereoCapture*, int) { return 0; }
extern "C" int gl_renderer_stereo_dump_arm(const char*, int) { return 0; }
