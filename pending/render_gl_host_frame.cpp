// Neighbours of the host frame that are not built yet: OpenXR and frame
// telemetry. None of them runs, so each answers "off".
#include "frontend/present/present_probe.h"
#include "frontend/present/present_vblank_services.h"
#include "render/gl/gl_state.h"

extern "C" {
int psx_openxr_session_active(void) { return 0; }

void frame_telemetry_tick(void) {}
}
