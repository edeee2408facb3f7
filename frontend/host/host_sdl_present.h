// SDL's 2D renderer for software presentation: renderer, streaming ARGB
// texture, letterboxed logical size, copies, vsync and read-back. Handles are
// opaque so the presenter never names an SDL type.
#pragma once
#include <cstdint>

// Integer rectangle as the presenter keeps it.
struct HostRect {
    int32_t x, y, w, h;
};

extern "C" {
// A renderer with SDL's default driver (the "SDL_RENDER_DRIVER" hint applies);
// vsync on when mode, taken as unsigned, is 2 or more. The third value is unused.
void* psx_sdl_create_renderer(void* window, int mode, unsigned flags);
void host_sdl_destroy_renderer(void* renderer);
// Sets SDL's "SDL_RENDER_DRIVER" hint ("opengl", or null to drop it).
void host_sdl_set_render_driver_hint(const char* driver);
// A streaming ARGB8888 texture or null.
void* host_sdl_create_streaming_texture(void* renderer, int width, int height);
void host_sdl_destroy_texture(void* texture);
// Pixels into the texture's rectangle (x, y, w, h); pitch in bytes. 1 on success.
int host_sdl_update_texture(void* texture, const HostRect* rect, const void* pixels, int pitch);
// 1 on success.
int host_sdl_set_texture_scale_nearest(void* texture, int nearest);
// Draws the texture; null rectangles mean the whole texture or target.
void psx_sdl_render_copy(void* renderer, void* texture, const HostRect* src, const HostRect* dst);
void host_sdl_clear_black(void* renderer);
void host_sdl_render_present(void* renderer);
// 1 when the driver accepted the change.
int host_sdl_set_vsync(void* renderer, int on);
// Letterboxed logical presentation of width x height. 1 on success.
int host_sdl_set_logical_size(void* renderer, int width, int height);
// The renderer's output size in pixels; 0 when it cannot tell.
int host_sdl_output_size(void* renderer, int* width, int* height);
// The drawn area inside the output (the letterboxed viewport), in output pixels.
int host_sdl_viewport(void* renderer, HostRect* out);
// Reads the drawn area as packed RGB rows (width x 3 bytes), top row first,
// into out (capacity bytes); the size goes to width and height. 1 on success.
int host_sdl_read_pixels_rgb(void* renderer, uint8_t* out, int64_t capacity, int* width, int* height);
// The last SDL error text.
const char* host_sdl_error(void);
// Milliseconds of the performance counter.
uint64_t host_sdl_now_ms(void);
// A window for the 2D renderer (hidden when asked); null on failure.
void* host_sdl_create_window(const char* title, int width, int height, int hidden);
void host_sdl_destroy_window(void* window);
}
