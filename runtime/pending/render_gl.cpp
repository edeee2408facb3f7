// The OpenGL renderer is not built: with no GL context it reports itself
// unavailable, and every query answers "off".
#include "render/gl/gl_renderer.h"

extern "C" int gl_renderer_frame_generation(void) { return 0; }
extern "C" void gl_renderer_fg_source(const GteFgSource* const*) {}
// No projected triangles without the OpenGL renderer.
extern "C" int gl_renderer_projective_supported(void) { return 0; }

// Start-up switches of the OpenGL renderer: with no renderer they stay off.
#include "runtime/pending/apply_pending.h"
extern "C" void gl_renderer_set_interpolation_blend(int) {}
