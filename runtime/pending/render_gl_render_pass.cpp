// Render-pass services until the OpenGL renderer is built: no pass ever runs,
// so nothing is refused.
#include "render/gl/render_pass.h"

extern "C" int render_pass_mmio_read_allowed(uint32_t, uint32_t) { return 1; }
