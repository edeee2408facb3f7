// The OpenGL renderer is not built: with no GL context it reports itself
// unavailable, and every query answers "off".
#include "render/gl/gl_renderer.h"

extern "C" const GpuBackend* gl_backend_get(void) { return nullptr; }
extern "C" int gl_renderer_texture_banks_supported(void) { return 0; }
extern "C" int gl_renderer_select_texture_bank(uint32_t) { return 0; }
extern "C" int gl_renderer_select_texture_bank_live_clut(uint32_t) { return 0; }
extern "C" void gl_renderer_note_wide_triangle_recovery(int) {}
extern "C" int gl_renderer_pgxp_render_wanted(void) { return 0; }
extern "C" int gl_renderer_frame_generation(void) { return 0; }
extern "C" void gl_renderer_fg_source(const GteFgSource* const*) {}
extern "C" void gl_renderer_set_interpolation_blend(int) {}
