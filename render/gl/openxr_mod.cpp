// The mod-facing switches of the OpenXR bridge. A session may not change
// under a running render pass, nor while the bridge is busy with one.
#include "render/gl/gl_state.h"
#include "render/gl/openxr_bridge.h"

extern "C" int psx_mod_openxr_enable(int on) {
    if (g_pass_active) return 0;
    OpenXrStats st;
    psx_openxr_stats(&st);
    if (st.state != 0) return 0;
    return psx_openxr_enable(on ? 1 : 0);
}

extern "C" uint64_t psx_mod_openxr_recenter(void) { return psx_openxr_recenter(); }
