// Neighbours of the host frame that are not built yet: OpenXR, frame
// telemetry, code providers and the mod runtime's disc requests. None of them
// runs, so each answers "off" or "none".
#include "frontend/present/present_probe.h"
#include "frontend/present/present_vblank_services.h"
#include "render/gl/gl_state.h"

extern "C" {
int psx_openxr_session_active(void) { return 0; }

void frame_telemetry_tick(void) {}
const CodeProvider* code_provider_active(void) { return nullptr; }
int mod_runtime_disc_request(int* arg) {
    if (arg) *arg = 0;
    return 0;
}
}
