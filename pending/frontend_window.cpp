// Window set-up services whose owners are not built yet: the mod runtime (every
// renderer allowed) and the presentation's fullscreen
// modes, session resolution and look.
#include "frontend/present/present_cadence.h"
#include "mods/mod_runtime.h"

extern "C" {
int psx_mod_netplay_renderer_allowed(int) { return 1; }
// Only the windowed mode the window already has is available.
int psx_window_fullscreen_set(void* window, PsxWindowFullscreen* state, int mode) {
    if (!window || mode != 0) return -1;
    if (state) state->mode = 0;
    return 0;
}
void session_internal_resolution(void) {}
void session_host_look(void) {}
}
