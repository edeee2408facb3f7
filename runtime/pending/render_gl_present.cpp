// The OpenGL presenters are not built: with no GL context none of them is ever
// live, and each answers "nothing presented".
#include <cstdint>

extern "C" void gl_renderer_present_blank(void) {}
extern "C" void gl_renderer_set_interpolation_suspended(int) {}
extern "C" int gl_renderer_present_vram(int, int, int, int, int, int) { return 0; }
extern "C" int gl_renderer_present_wide_fbo(int, int, int, int) { return 0; }
extern "C" void gl_renderer_sync_cpu(void) {}
extern "C" int gl_renderer_present(const uint32_t*, int, int, int, int, int) { return 0; }
extern "C" int gl_renderer_present_hold_last(void) { return 0; }
