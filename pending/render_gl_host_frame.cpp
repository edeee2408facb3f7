// Neighbours of the host frame that are not built yet: temporal blending,
// OpenXR, code providers and the mod runtime's disc requests. None of them runs, so each answers "off" or "none".
#include "frontend/present/present_probe.h"
#include "frontend/present/present_vblank_services.h"
#include "render/gl/gl_state.h"

extern "C" {
int gl_renderer_interpolation_owns_cadence(void) { return 0; }
int gl_renderer_set_interpolation(int, double, double, double, int) { return 0; }
int gl_renderer_interpolation_enabled(void) { return 0; }
int psx_openxr_session_active(void) { return 0; }

const CodeProvider* code_provider_active(void) { return nullptr; }
int mod_runtime_disc_request(int* arg) {
    if (arg) *arg = 0;
    return 0;
}
}
