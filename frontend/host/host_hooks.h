// Small registries between the host (window, presenter, pause loops) and what
// plugs into it: named pauses, overlay and HUD draw callbacks, an input sink,
// the UI-capture flag, the in-game menu provider, video-setting comparison and
// the self-relaunch.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "mods/mod_host.h"       // PsxHostDrawFn
#include "ui/tessel_ui_host.h"  // PsxHostVideoSettings

extern "C" {

typedef int (*PsxPauseRefuseProbe)(const char* reason);
int psx_host_pause_push(const char* reason);
void psx_host_pause_pop(void);
int psx_host_pause_depth(void);
const char* psx_host_pause_reason(void);
void psx_host_pause_set_refuse_probe(PsxPauseRefuseProbe probe);

// PsxHostDrawFn and psx_host_set_hud_draw_cb: mods/mod_host.h.
void psx_host_overlay_set_draw_cb(PsxHostDrawFn callback, void* user);
int psx_host_overlay_has_draw(void);
void psx_host_overlay_draw(int width, int height);
void psx_host_hud_draw(int width, int height);

// `event` is an SDL_Event; the sink returns nonzero when it consumed it.
typedef int (*PsxHostInputSink)(const void* event, void* context);
void psx_host_set_input_sink(PsxHostInputSink callback, void* context);
bool psx_host_input_sink_dispatch(const void* event);
void psx_host_set_ui_capture(int on);
bool psx_host_ui_capture_active(void);

// The provider table's first field is its version, which must be 1.
int psx_menu_set_provider(const void* provider);
const void* psx_menu_provider(void);
void psx_menu_set_disc_ops(const void* ops);
const void* psx_menu_disc_ops(void);

uint32_t psx_host_video_live_changes(const PsxHostVideoSettings* a, const PsxHostVideoSettings* b);
uint32_t psx_host_video_restart_bits(const PsxHostVideoSettings* a, const PsxHostVideoSettings* b);
uint32_t psx_host_video_restart_bits_backend(const PsxHostVideoSettings* a, const PsxHostVideoSettings* b,
                                             bool live_resolution);

// Windows command-line quoting, kept for what launchers exchange.
size_t psx_win_cmdline_quote(const char* argument, char* buffer, size_t size);
char* psx_win_cmdline_join(int count, const char* const* arguments);
// Replaces this process's image with the running executable, started again
// with its own arguments (or `arguments` when the system has none): the same
// process id, none of our descriptors. Returns only on failure (errno set).
void psx_relaunch_self(int count, const char* const* arguments);
// The same with --no-launcher left out and --launcher added: the game closes
// and the launcher opens, whether or not the run began with it.
void psx_relaunch_self_launcher(void);

// Pauses, registrations and flags back to empty.
void host_hooks_power_on_reset(void);
}

// One argument always in double quotes, escaped by the Windows parser's rules
// (backslash runs doubled before a quote and at the end).
std::string win_quoted(const char* arg);
