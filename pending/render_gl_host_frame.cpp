// Neighbours of the host frame that are not built yet: temporal blending,
// OpenXR and frame telemetry. None of them runs, so each answers "off".
#include "frontend/present/present_probe.h"
#include "frontend/present/present_vblank_services.h"
#include "render/gl/gl_state.h"

extern "C" {
int gl_renderer_interpolation_owns_cadence(void) { return 0; }
int gl_renderer_set_interpolation(int, double, double, double, int) { return 0; }
int gl_renderer_interpolation_enabled(void) { return 0; }
int psx_openxr_session_active(void) { return 0; }

void frame_telemetry_tick(void) {}
}
