// Services the OpenGL renderer asks of pieces not built yet: frame generation
// never draws and HD textures are off.
#include "render/gl/gl_diag.h"
#include "render/gl/gl_hd_cache.h"
#include "render/gl/gl_state.h"

extern "C" int gl_renderer_fg_drawing(void) { return 0; }
extern "C" int gpu_hd_textures_restage(void) { return 0; }

