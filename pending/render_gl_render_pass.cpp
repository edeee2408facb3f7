// The renderer's side of render transactions until it is built: no pass
// pipeline exists, so every class answers "no pipeline" and every begin is
// refused; nothing is drawn, captured or counted.
#include "render/gl/render_pass.h"
#include "render/gl/gl_state.h"
#include "render/gl/pass_diag.h"

extern "C" int gl_renderer_pass_unavailable(void) { return RENDER_PASS_NO_PIPELINE; }
extern "C" int gl_renderer_stereo_unavailable(void) { return RENDER_PASS_NO_PIPELINE; }
extern "C" int gl_renderer_local_view_unavailable(void) { return RENDER_PASS_NO_PIPELINE; }
extern "C" int gl_renderer_pass_begin(int, int, int, int, int, uint64_t, int) { return 0; }
extern "C" int gl_renderer_local_view_begin(int, int, int, int) { return 0; }
extern "C" int gl_renderer_stereo_begin(int, int, int, int, int) { return 0; }
extern "C" void gl_renderer_pass_end(uint32_t, int) {}
extern "C" int gl_renderer_local_view_end(int) { return 0; }
extern "C" int gl_renderer_stereo_end(int, int) { return 0; }
extern "C" void gl_renderer_pass_begin_diag(PassBeginDiag* out) {
    if (out) *out = PassBeginDiag{};
}
extern "C" uint64_t gl_renderer_pass_leaks(void) { return 0; }
extern "C" int gl_renderer_pass_verify_vram(void) { return 1; }
extern "C" void gl_renderer_pass_note_cost(uint64_t) {}
extern "C" void gl_renderer_pass_service_presents(void) {}
extern "C" int gl_renderer_pass_set_flip_shown(int flag) { return flag != 0; }
extern "C" void gl_renderer_stereo_reset(void) {}
extern "C" void gl_renderer_pass_draw_counts(uint64_t* primitives, uint64_t* textured, uint64_t* work) {
    if (primitives) *primitives = 0;
    if (textured) *textured = 0;
    if (work) *work = 0;
}

int g_pass_active = 0;
extern "C" int pass_refuse_write(const char*, int, int, int, int) { return 0; }

// No plan, no pass presents, no images, no pairs. With no pipeline nothing
// can be dumped, so the dumps never arm, and forcing refusal changes nothing
// (every pass is refused already).
extern "C" void gl_renderer_pass_plan_diag(GlPassPlanDiag* out) {
    if (out) *out = GlPassPlanDiag{};
}
extern "C" void gl_renderer_pass_diag(GlPassDiag* out) {
    if (out) *out = GlPassDiag{};
}
extern "C" uint64_t gl_renderer_pass_journaled(void) { return 0; }
extern "C" uint32_t gl_renderer_pass_image_textures(uint64_t* bytes) {
    if (bytes) *bytes = 0;
    return 0;
}
extern "C" uint64_t gl_renderer_pass_backups_reused(void) { return 0; }
extern "C" void gl_renderer_pass_force_refuse(int) {}
extern "C" int gl_renderer_pass_dump_arm(const char*, int) { return 0; }
extern "C" void render_stereo_pair_stats(StereoPairStats* out) {
    if (out) *out = StereoPairStats{};
}
extern "C" void gl_renderer_stereo_diag(GlStereoDiag* out) {
    if (out) *out = GlStereoDiag{};
}
extern "C" int gl_renderer_stereo_capture_records(GlStereoCapture*, int) { return 0; }
extern "C" int gl_renderer_stereo_dump_arm(const char*, int) { return 0; }
