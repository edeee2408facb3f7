// Dynamic resolution's render-thread step until it is built: the display
// values a recorded step publishes have no reader and the step does nothing.
int s_dyn_rth_disp[5] = {};
int s_dyn_rth_disp_valid = 0;
void dyn_apply(int) {}

// No controller and no runtime scale steps: off, ceiling 0.
#include <cstring>

#include "frontend/present/present_cadence.h"
#include "render/gl/gl_diag.h"
extern "C" void gl_renderer_dynres_stats(GlDynresStats* out) {
    if (out) std::memset(out, 0, sizeof *out);
}
extern "C" int gl_renderer_step_internal_scale_now(int) { return 0; }
void psx_dynres_summary(int* enabled, int* level, int* floor, int* ceiling) {
    if (enabled) *enabled = 0;
    if (level) *level = 0;
    if (floor) *floor = 0;
    if (ceiling) *ceiling = 0;
}
int psx_dynres_force(int) { return -1; }
int psx_dynres_status_json(char* buf, int size) {
    if (buf && size > 0) buf[0] = '\0';
    return 0;
}
