// Services the OpenGL renderer asks of pieces not built yet: frame generation
// never draws.
#include "render/gl/gl_diag.h"
#include "render/gl/gl_hd_cache.h"
#include "render/gl/gl_state.h"

extern "C" int gl_renderer_fg_drawing(void) { return 0; }
