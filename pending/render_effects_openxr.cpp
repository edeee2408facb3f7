// The OpenXR bridge as it stands without an XR runtime: every record zero.
// The one thing it keeps is its stage text, "not_compiled" once a switch
// request reached it, and the hands sequence a recentre advances.
#include "render/gl/openxr_bridge.h"

namespace {
const char* s_stage = nullptr;
uint64_t s_hands_seq = 0;
}  // namespace

extern "C" void psx_openxr_power_on_reset(void) {
    s_stage = nullptr;
    s_hands_seq = 0;
}

extern "C" void psx_openxr_stats(OpenXrStats* out) {
    if (!out) return;
    *out = OpenXrStats{};
    out->stage = s_stage;
}

extern "C" int psx_openxr_enable(int on) {
    s_stage = "not_compiled";
    return on ? 0 : 1;
}

extern "C" uint64_t psx_openxr_recenter(void) { return ++s_hands_seq; }

extern "C" void psx_openxr_input_snapshot(OpenXrInputSnapshot* out) {
    if (!out) return;
    *out = OpenXrInputSnapshot{};
    out->size = sizeof(OpenXrInputSnapshot);
}

extern "C" int psx_openxr_hands(OpenXrHands* inout) {
    if (!inout || inout->size != sizeof(OpenXrHands)) return 0;
    *inout = OpenXrHands{};
    inout->size = sizeof(OpenXrHands);
    inout->sequence = s_hands_seq;
    inout->age_ms = 0xFFFFFFFFu;
    return 1;
}

// No XR session without a runtime: nothing to submit, no frame to open or end.
extern "C" int psx_openxr_quad(void) { return 0; }
extern "C" int psx_openxr_surface_set(const OpenXrSurface*) { return 0; }
extern "C" int psx_openxr_surface_get(int, OpenXrSurface*) { return 0; }
extern "C" int psx_openxr_begin(int, int, int64_t) { return 0; }
extern "C" int64_t psx_openxr_view(void) { return 0; }
extern "C" void psx_openxr_frame_meta(uint64_t, uint64_t) {}
extern "C" int psx_openxr_end(int, OpenXrEyeCopyFn) { return 0; }
