// Neighbours of the host frame that are not built yet: frame generation,
// temporal blending, OpenXR, frame telemetry,
// overlay capture, code providers and the mod runtime's disc requests. None of them runs, so each answers "off" or "none".
#include "frontend/present/present_probe.h"
#include "frontend/present/present_vblank_services.h"
#include "render/gl/gl_state.h"

extern "C" {
void gl_renderer_set_frame_generation_method(int) {}
void gl_renderer_set_frame_generation(int) {}
void gl_renderer_frame_gen_configure(double, double) {}
int gl_renderer_interpolation_owns_cadence(void) { return 0; }
int gl_renderer_set_interpolation(int, double, double, double, int) { return 0; }
int gl_renderer_interpolation_enabled(void) { return 0; }
int psx_openxr_session_active(void) { return 0; }

void openxr_ready_receipt_tick(void) {}
void frame_telemetry_tick(void) {}
void overlay_autocapture_tick(void) {}
const CodeProvider* code_provider_active(void) { return nullptr; }
int mod_runtime_disc_request(int* arg) {
    if (arg) *arg = 0;
    return 0;
}
}

// Post-load probe sources of pieces not built yet: nothing counted.
extern "C" void overlay_loader_get_ci_skip_diag(uint64_t* unit, uint64_t* suppressed, uint64_t* none,
                                                uint64_t* status, uint64_t* delivered, uint64_t* entered) {
    uint64_t* outs[] = {unit, suppressed, none, status, delivered, entered};
    for (uint64_t* p : outs)
        if (p) *p = 0;
}
extern "C" int overlay_loader_call_unit_depth(void) { return 0; }
