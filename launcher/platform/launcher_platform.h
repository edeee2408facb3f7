// The launcher's window, GL context, images, textures and gamepads. Every SDL
// and GL call of the launcher library lives in platform_sdl.cpp; callers see
// no SDL type beyond the opaque window pointer.
#pragma once
#include <cstddef>
#include <cstdint>

#include "launcher/model/launcher_pad_info.h"

struct SDL_Window;

struct LauncherPlatform {
    SDL_Window* window;
    void* gl_context;  // SDL_GLContext
    int32_t logical_w, logical_h;  // what the UI lays out in
    int32_t pixel_w, pixel_h;      // the drawable in pixels
    float display_scale;           // drawable / window, or QVL_FORCE_SCALE
    float pixel_ratio;             // pixels per logical unit the UI applies
    uint8_t close_requested;       // the window is to close
};

struct LauncherTexture {
    uint32_t id;  // GL texture name, 0: none
    int32_t width, height;
};

// A window size in the fit steps below.
struct LauncherSize {
    int32_t w, h;
};

extern "C" {
// Opens the window (title null = "Launcher") with a GL 3.3 core context sized
// to the desktop; false with a "[launcher] ..." line on stderr on failure.
bool launcher_platform_open(LauncherPlatform* p, const char* title, int req_w, int req_h);
void launcher_platform_refresh_metrics(LauncherPlatform* p);
void launcher_platform_present(LauncherPlatform* p);
// Viewport over the whole drawable, cleared to an RGBA colour.
void launcher_platform_clear(LauncherPlatform* p, const float rgba[4]);
// Context, then window; SDL_Quit when launcher_platform_set_quit_sdl(1) asked.
void launcher_platform_close(LauncherPlatform* p);
// The flag starts on; the game launcher's module keeps it (frontend/host/launcher_texture.cpp).
void launcher_platform_set_quit_sdl(int quit);
int launcher_platform_quit_sdl(void);
// The window icon from an image file; nothing on any failure.
void launcher_platform_set_icon(LauncherPlatform* p, const char* path);

// RGBA pixels (w x h x 4), or null; free with launcher_image_free.
uint8_t* launcher_image_load_rgba(const char* path, int* w, int* h);
// The same from bytes in memory: a header past 8,192 pixels a side or
// 16,777,216 pixels is refused before anything is allocated.
uint8_t* launcher_image_decode_rgba(const uint8_t* data, size_t size, int* w, int* h);
void launcher_image_free(uint8_t* pixels);
// As launcher_texture_load, with the top-left colour keyed out within
// tolerance (negative counts as 0).
LauncherTexture* launcher_texture_load_colorkey(LauncherTexture* t, const char* path, int tolerance);
// Deletes the GL texture when its id is non-zero; the id becomes 0.
void launcher_texture_free(LauncherTexture* t);
// The game launcher's loaders (its window code owns them): no colour key, and
// tolerance -1 = none / >= 0 keys the top-left colour.
LauncherTexture* launcher_texture_load(LauncherTexture* t, const char* path);
LauncherTexture* launcher_texture_load_impl(LauncherTexture* t, const char* path, int tolerance);

// Connected game controllers into out (at most 8 and capacity); opens new ones
// and closes those that went away.
int launcher_input_poll(LauncherPadInfo* out, int capacity, int want_gyro);
void launcher_input_shutdown(void);
// 1 when no button is held and every axis lies within +-7999, or when no open
// pad has the id.
int launcher_input_gamepad_at_rest(uint32_t instance_id);
// Bit n while controller button n is held; 0 for an unknown id.
uint32_t launcher_input_gamepad_button_mask(uint32_t instance_id);

// Synthetic input, pushed into SDL's queue so it takes the path of real input.
// Out-of-range buttons, axes or values push nothing.
void synth_pad_button(int button);
void synth_pad_axis(int axis, int value);
void synth_click(LauncherPlatform* p, float x, float y);
void synth_key(LauncherPlatform* p, int key);
void synth_text(LauncherPlatform* p, const char* text);
// SDL's key code for a name, 0 when unknown.
int launcher_key_from_name(const char* name);
// SDL_SetWindowSize, then refresh the metrics.
void launcher_platform_set_size(LauncherPlatform* p, int w, int h);
// The current GL framebuffer (w x h from the bottom-left) as RGB rows, top row
// first; false when w or h is not positive or memory runs out.
bool launcher_read_framebuffer_rgb(int w, int h, uint8_t* out);

// The window's first size for a request inside a usable area (0 x 0: not known).
LauncherSize launcher_platform_initial_size(int req_w, int req_h, int area_w, int area_h);
// The fit step: size for `target` inside the usable area less the margin and
// the borders; *maximise set when the target did not fit.
LauncherSize launcher_platform_fit_size(LauncherSize target, LauncherSize area, int margin, int top, int left,
                                        int bottom, int right, int* maximise);

// Closes the pads and clears the quit flag. Tests only.
void launcher_platform_reset_for_test(void);
}
