// Services the OpenGL renderer asks of pieces not built yet: frame generation
// never draws, dynamic resolution is not wanted and HD textures are off.
#include "render/gl/gl_state.h"

extern "C" int gl_renderer_fg_drawing(void) { return 0; }
extern "C" int gl_renderer_dynres_wanted(void) { return 0; }
extern "C" int gpu_hd_textures_restage(void) { return 0; }
int s_bcls_on = 0;
