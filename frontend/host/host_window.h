// The game window: SDL hints, video initialisation, window creation and the
// hidden validation window. Windows are opaque handles outside this file.
#pragma once
#include <string>

// Window flags as the set-up asks for them.
enum : unsigned {
    HOST_WINDOW_OPENGL = 1u,
    HOST_WINDOW_RESIZABLE = 2u,
    HOST_WINDOW_HIDDEN = 4u,
    HOST_WINDOW_HIGH_DENSITY = 8u,
};

extern "C" {
// Render-scale quality (linear when `linear`) and the gamepad hints.
void host_window_set_hints(int linear);
// Video and gamepads, unless both are already up (the launcher ran). 1 on success.
int host_window_init_video(void);
// Video only, for the hidden OpenGL validation. 1 on success.
int host_window_init_video_only(void);
// The current SDL video driver name ("" when video is down).
const char* host_window_driver(void);
// A window at an undefined position; null on failure (see host_window_error).
void* host_window_create(const char* title, int width, int height, unsigned flags);
void host_window_destroy(void* window);
// 1 while the window is hidden.
int host_window_is_hidden(void* window);
const char* host_window_error(void);
// Pixel lines of the display the window is on (the primary display for null):
// mode height times pixel density, rounded; 0 without a display mode.
int host_window_display_lines(void* window);
// Shuts every SDL subsystem down.
void host_window_quit(void);
// Sets the window icon from width x height RGBA bytes, top row first. 1 when set.
int host_window_set_icon_rgba(void* window, const unsigned char* rgba, int width, int height);
}

// SDL's base path (the program's folder as SDL sees it), "" when unknown.
std::string host_window_base_path(void);

// Window placement and modes for the fullscreen switch.
struct HostWindowPlace {
    int x, y, w, h;
    int maximized, bordered, resizable;
};
extern "C" {
void host_window_get_place(void* window, HostWindowPlace* out);
// Bounds of the window's display. 1 when known.
int host_window_display_bounds(void* window, int* x, int* y, int* w, int* h);
// The fullscreen mode closest to the desktop mode of the window's display; with
// `refresh_hz` in 30..1000, the closest one at that refresh when it keeps the
// desktop size and lies within 0.2 % of it. 1 when one was found (kept for
// host_window_enter_exclusive).
int host_window_pick_exclusive_mode(void* window, int refresh_hz);
// Leaves fullscreen and sets the display mode used for exclusive fullscreen
// (the picked one when `exclusive`, else none). 1 on success.
int host_window_reset_fullscreen(void* window, int exclusive);
int host_window_enter_exclusive(void* window);
void host_window_restore(void* window);
void host_window_maximize(void* window);
// Borderless, not resizable, at the given bounds.
void host_window_cover(void* window, int x, int y, int w, int h);
void host_window_set_place(void* window, const HostWindowPlace* place);
// Waits for the window system to apply what was asked.
void host_window_sync(void* window);
int host_window_cursor_visible(void);
void host_window_show_cursor(int on);
}

extern "C" {
// The window's title ("" without a window) and a new one.
const char* host_window_title(void* window);
void host_window_set_title(void* window, const char* title);
}
