// Neighbours of the host frame that are not built yet: OpenXR. It never runs,
// so it answers "off".
#include "frontend/present/present_probe.h"
#include "frontend/present/present_vblank_services.h"
#include "render/gl/gl_state.h"

extern "C" {
int psx_openxr_session_active(void) { return 0; }

}
