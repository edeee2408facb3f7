// OpenGL renderer answers whose pieces are not built: the support answer for
// projected triangles stays off.
#include "frontend/frontend_services.h"
#include "render/gl/gl_renderer.h"

// Projected triangles are never offered to the widescreen layer.
extern "C" int gl_renderer_projective_supported(void) { return 0; }
