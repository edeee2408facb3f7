// The on-screen display on the SDL software presentation path, and the host
// clock the display times its toasts with. The draw the presenter calls is
// declared in render/gl/gl_host.h.
#pragma once
#include <cstdint>

struct SDL_Renderer;
struct SDL_Texture;

extern "C" {
// Host milliseconds (SDL's tick count).
uint64_t host_osd_ticks_ms(void);

// Uploads an ARGB image into the cached streaming texture (`*texture`, with its
// size in `*tex_w` / `*tex_h`; recreated when the size or renderer changed) and
// draws it at (x, y), draw_w x draw_h (0 or less: the image's size). Draws
// nothing when the texture cannot be made.
void sdl_blit_argb(SDL_Renderer* renderer, SDL_Texture** texture, int* tex_w, int* tex_h, const uint32_t* pixels,
                   int width, int height, int x, int y, int draw_w, int draw_h);

// Destroys the cached textures (before their renderer goes away).
void host_osd_release_sdl(void);
}

#include <cstdint>

struct SDL_Window;
extern "C" {
// The window the debug server's injected keys and mouse events belong to.
void host_debug_input_set_window(SDL_Window* window);
// The front end's event poll hands every event here: an injected key event
// changes the keys held by injection.
void host_debug_input_note_event(const void* sdl_event);
// SDL's keyboard state with the keys held by injection added, so injected
// keys reach every reader of the keyboard as real ones do.
const uint8_t* host_keyboard_state(void);
// Keys held by injection forgotten (tests, power-on).
void host_debug_input_reset(void);
}
