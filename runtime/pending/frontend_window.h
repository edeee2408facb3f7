// Services the window set-up calls whose owners are not built yet. Each
// declaration goes when its owner's header declares it.
#pragma once
#include <string>

struct PsxWindowFullscreen;

extern "C" {
// Mod runtime: the title's netplay profile and enhancement requests.
int psx_mod_netplay_renderer_allowed(int renderer);
int psx_mod_netplay_requires_texture_banks(void);
int psx_mod_internal_resolution_request(void);
// Presentation services.
void psx_apply_window_icon(void* window, const char* hint);
int psx_window_fullscreen_set(void* window, PsxWindowFullscreen* state, int mode);
void session_internal_resolution(void);
void session_host_look(void);
void dynres_setup(void);
}
