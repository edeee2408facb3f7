// OpenGL renderer answers whose pieces are not built: the support answer for
// projected triangles and temporal blending's blend mode.
// Each stays off.
#include "frontend/frontend_services.h"
#include "render/gl/gl_renderer.h"

// Projected triangles are never offered to the widescreen layer.
extern "C" int gl_renderer_projective_supported(void) { return 0; }

// No temporal blending to take the mode.
extern "C" void gl_renderer_set_interpolation_blend(int) {}
