// Window set-up services whose owners are not built yet: no mod profile or
// request, no icon, no fullscreen, no session look or dynamic resolution.
#include "runtime/pending/frontend_window.h"

#include "frontend/present/present_cadence.h"

extern "C" {
int psx_mod_netplay_renderer_allowed(int) { return 1; }
int psx_mod_internal_resolution_request(void) { return 0; }
void psx_apply_window_icon(void*, const char*) {}
// Only the windowed mode the window already has is available.
int psx_window_fullscreen_set(void* window, PsxWindowFullscreen* state, int mode) {
    if (!window || mode != 0) return -1;
    if (state) state->mode = 0;
    return 0;
}
void session_internal_resolution(void) {}
void session_host_look(void) {}
void dynres_setup(void) {}
}
