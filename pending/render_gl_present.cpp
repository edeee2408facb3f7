// Neighbours of the OpenGL presentation that are not built yet: temporal
// blending takes no frame, post effects note nothing and no stereo pair is
// ever available.
#include <cstdint>

#include "render/gl/gl_diag.h"
#include "render/gl/gl_entry.h"

extern "C" void gl_renderer_set_interpolation_suspended(int) {}
extern "C" int interp_capture(GLuint, int, int, int, int, int, int, int, int, int, int) { return 0; }
extern "C" void interp_present_source_interval(void) {}
extern "C" void interp_reset(void) {}
extern "C" void postfx_note_source(GLuint, GLuint, float, float, int, int, int, int) {}
extern "C" int gl_renderer_stereo_available(void) { return 0; }
