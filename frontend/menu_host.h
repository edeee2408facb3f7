// The in-game menu host: the callback table a menu provider drives the session
// through, its attachment, and the shared state between the provider's threads
// and the emulation thread. Callbacks answer from a snapshot or post a request;
// the pause service applies the requests once per host frame.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "frontend/host/host_hooks.h"
#include "mods/mod_launcher_provider.h"
#include "mods/session/mod_live.h"
#include "ui/psx_menu_provider.h"
#include "ui/tessel_ui_host.h"  // PsxMenuHost, PsxHostVideoSettings

struct VivovaLauncherCGameInfo;
struct VivovaLauncherCSettings;

extern "C" {

extern PsxMenuHost g_menu_host;

// What a launcher-settings record changes of the video settings.
struct OvlLauncherVideo {
    int32_t fullscreen;
    int32_t frame_generation;
    int32_t renderer;
    int32_t render_thread;
    int32_t present_thread;
};

int mh_set_paused(int paused);
int mh_netplay_active(void);
void mh_video_get(PsxHostVideoSettings* out);
uint32_t mh_video_apply(const PsxHostVideoSettings* request);
int mh_mod_set(const char* mod, const char* feature, const char* option, const char* value);
void mh_reload_bindings(void);
void mh_request_exit(int mode);
int mh_disc_count(void);
int mh_disc_mounted(void);
const char* mh_disc_path(int disc);
int mh_disc_insert(int disc);
void mh_launcher_game_info(VivovaLauncherCGameInfo* info);
void mh_launcher_settings_get(VivovaLauncherCSettings* settings);
uint32_t mh_launcher_settings_apply(const VivovaLauncherCSettings* settings);
uint32_t mh_restart_bits(const PsxHostVideoSettings* request);
void mh_refresh_snapshot(void);
// The video request a launcher-settings change stands for, over `current`.
PsxHostVideoSettings mh_launcher_video_request(const OvlLauncherVideo* fields, const PsxHostVideoSettings* current);

void vivova_overlay_setup(const char* argv0, const std::string& game_name);
int ovl_sink(const void* event, void* user);
void ovl_draw(int width, int height, void* user);
// The members without braces; returns the formatted length.
int psx_debug_menu_host_json(char* buffer, int size);

// Detached, nothing posted, snapshot and strings empty.
void menu_host_power_on_reset(void);

// Services of the launcher bridge records and the presentation.
int launcher_settings_menu_video(const VivovaLauncherCSettings* settings, OvlLauncherVideo* out);
void launcher_settings_menu_fill(VivovaLauncherCSettings* settings, const OvlLauncherVideo* fields, int source_p1);
void launcher_game_info_menu_fill(VivovaLauncherCGameInfo* info, const char* title, const char* keybinds_path,
                                  const char* config_path, const char* const* renderers, int renderer_count,
                                  const VivovaLauncherCModProvider* mod_provider);
void psx_video_current(PsxHostVideoSettings* out);
void session_applied_resolution(int32_t* internal_resolution, int32_t* supersample_milli);
uint32_t psx_video_apply_live(const PsxHostVideoSettings* request);
// The settings the live path last applied (each output optional).
void psx_video_resolution_applied(int* internal_resolution, int* supersample_milli, int* live_capable,
                                  int* live_failed);
// The environment switch that pins the internal resolution for this run, or "".
const char* psx_video_resolution_pinned(void);
// The effective internal-resolution choice (-2 reads as -1), the reference
// lines, the start-up scale, the high-density flag and the window size in
// points and pixels (0 without a window); each output optional.
void psx_video_resolution_info(int* ir, int* ref_lines, int* requested_scale, int* hidpi, int* win_w, int* win_h,
                               int* px_w, int* px_h);
// Current GL context of the calling thread (null without one).
void* host_pause_gl_context(void);

}

struct OvlModSet {
    std::string mod, feature, option, value;
};

// The in-game menu's state, shared with the pause service; guarded by `mu`
// unless atomic.
struct MenuOverlayState {
    std::mutex mu;
    PsxHostVideoSettings video_current = {}, video_boot = {};
    bool netplay = false;
    PsxHostVideoSettings video_post = {};  // the menu's video change, waiting for the host frame
    bool video_pending = false;
    OvlLauncherVideo launcher_post = {};
    bool launcher_pending = false;
    std::vector<OvlModSet> mod_posts;
    std::atomic<int> pause_wanted{0}, reload_binds{0}, exit{0}, disc_request{0};
    const PsxMenuProvider* provider = nullptr;
    bool on = false, pause_held = false;
    std::string name, argv0, keybinds, config, assets;
};
extern MenuOverlayState g_menu_overlay;
