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
