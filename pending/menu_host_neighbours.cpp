// What the in-game menu host and the pause loops ask of pieces not built yet.
// The launcher records have no layout here, the mod runtime takes no option
// changes and the presentation applies nothing live.
#include "frontend/menu_host.h"
#include "frontend/pause_loops.h"
#include "frontend/present/present_cadence.h"
#include "frontend/present/present_vblank.h"

extern "C" {
int launcher_settings_menu_video(const VivovaLauncherCSettings*, OvlLauncherVideo*) { return 0; }
void launcher_settings_menu_fill(VivovaLauncherCSettings*, const OvlLauncherVideo*, int) {}
void launcher_game_info_menu_fill(VivovaLauncherCGameInfo*, const char*, const char*, const char*,
                                  const char* const*, int, const void*) {}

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

int psx_mod_option_live_host_only(const char*, const char*) { return 0; }
int psx_mod_option_live_capable(const char*, const char*) { return 0; }
int psx_mod_feature_set_option(const char*, const char*, const char*, const char*) { return 0; }
int psx_mod_set_option_live(const char*, const char*, const char*, const char*) { return 0; }
int psx_mod_feature_enable(const char*, const char*, int) { return 0; }
int psx_mod_save_selection(void) { return 0; }
const void* mod_runtime_launcher_provider(void) { return nullptr; }
}
