// What the in-game menu host and the pause loops ask of pieces not built yet.
// The mod runtime offers no launcher provider and the presentation applies
// nothing live.
#include "frontend/menu_host.h"
#include "frontend/pause_loops.h"
#include "frontend/present/present_cadence.h"
#include "frontend/present/present_vblank.h"

extern "C" {
// The settings the session started with, as far as the globals tell.
void psx_video_current(PsxHostVideoSettings* out) {
    if (!out) return;
    *out = PsxHostVideoSettings{};
    out->fullscreen = s_window_fullscreen.mode;
    out->frame_generation = g_frame_generation ? 1 : 0;
    out->renderer = g_gl_active ? 1 : 0;
    out->render_thread = g_render_thread ? 1 : 0;
    out->present_thread = g_present_thread ? 1 : 0;
}
// Nothing applied live: the boot values stand.
void session_applied_resolution(int32_t*, int32_t*) {}
uint32_t psx_video_apply_live(const PsxHostVideoSettings*) { return 0; }
// Nothing applied live, no live change possible: the session's values stand.
void psx_video_resolution_applied(int* internal_resolution, int* supersample_milli, int* live_capable,
                                  int* live_failed) {
    PsxHostVideoSettings v;
    psx_video_current(&v);
    if (internal_resolution) *internal_resolution = v.internal_resolution;
    if (supersample_milli) *supersample_milli = v.supersample_milli;
    if (live_capable) *live_capable = 0;
    if (live_failed) *live_failed = 0;
}

const void* mod_runtime_launcher_provider(void) { return nullptr; }
}
