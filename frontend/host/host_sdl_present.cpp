// The SDL side of software presentation.
#include "frontend/host/host_sdl_present.h"

#include <SDL.h>

#include <cmath>

#include "frontend/host/host_display.h"
#include "render/gl/gl_host.h"

namespace {
// The opaque handles are cast back here without a check, so a caller has to pass the kind of
// handle it was given.
SDL_Renderer* R(void* p) { return static_cast<SDL_Renderer*>(p); }
SDL_Texture* T(void* p) { return static_cast<SDL_Texture*>(p); }
SDL_Rect to_sdl(const HostRect& r) { return SDL_Rect{r.x, r.y, r.w, r.h}; }
}  // namespace

// Modes 0 and 1 make no vsync request. A mode from 2 up makes one, and so does a negative mode,
// because the cast turns it into a large unsigned value. The renderer is returned even if SDL
// refuses vsync.
extern "C" void* psx_sdl_create_renderer(void* window, int mode, unsigned) {
    if (!window) return nullptr;
    // Index -1 lets SDL choose the driver, and the hint from host_sdl_set_render_driver_hint takes
    // effect here, so it has to be set first.
    SDL_Renderer* r = SDL_CreateRenderer(static_cast<SDL_Window*>(window), -1, 0);
    if (r && unsigned(mode) >= 2) SDL_RenderSetVSync(r, 1);
    return r;
}

extern "C" void host_sdl_destroy_renderer(void* renderer) {
    if (renderer) SDL_DestroyRenderer(R(renderer));
}

extern "C" void host_sdl_set_render_driver_hint(const char* driver) {
    if (driver)
        SDL_SetHint(SDL_HINT_RENDER_DRIVER, driver);
    else
        SDL_ResetHint(SDL_HINT_RENDER_DRIVER);
}

// Pixels are 32-bit ARGB words, and host_sdl_update_texture has to be given that layout.
extern "C" void* host_sdl_create_streaming_texture(void* renderer, int width, int height) {
    if (!renderer) return nullptr;
    return SDL_CreateTexture(R(renderer), SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, width, height);
}

extern "C" void host_sdl_destroy_texture(void* texture) {
    if (texture) SDL_DestroyTexture(T(texture));
}

// The pitch is the byte length of one source row, 1280 for 320 pixels. `pixels` points at the
// first pixel of the rectangle, not of the texture; a null rectangle replaces the whole texture.
extern "C" int host_sdl_update_texture(void* texture, const HostRect* rect, const void* pixels, int pitch) {
    if (!texture || !pixels) return 0;
    SDL_Rect r;
    if (rect) r = to_sdl(*rect);
    return SDL_UpdateTexture(T(texture), rect ? &r : nullptr, pixels, pitch) == 0;
}

extern "C" int host_sdl_set_texture_scale_nearest(void* texture, int nearest) {
    if (!texture) return 0;
    return SDL_SetTextureScaleMode(T(texture), nearest ? SDL_ScaleModeNearest : SDL_ScaleModeLinear) == 0;
}

extern "C" void psx_sdl_render_copy(void* renderer, void* texture, const HostRect* src, const HostRect* dst) {
    if (!renderer || !texture) return;
    // Each local is filled and passed on only when its rectangle was given; a null source means
    // the whole texture.
    SDL_Rect s;
    SDL_FRect d;
    if (src) s = to_sdl(*src);
    if (dst) d = SDL_FRect{float(dst->x), float(dst->y), float(dst->w), float(dst->h)};
    SDL_RenderCopyF(R(renderer), T(texture), src ? &s : nullptr, dst ? &d : nullptr);
}

// SDL's clear ignores the viewport, so the bars around a letterboxed picture turn black too.
extern "C" void host_sdl_clear_black(void* renderer) {
    if (!renderer) return;
    SDL_SetRenderDrawColor(R(renderer), 0, 0, 0, 255);
    SDL_RenderClear(R(renderer));
}

extern "C" void host_sdl_render_present(void* renderer) {
    if (renderer) SDL_RenderPresent(R(renderer));
}

extern "C" int host_sdl_set_vsync(void* renderer, int on) {
    if (!renderer) return 0;
    return SDL_RenderSetVSync(R(renderer), on ? 1 : 0) == 0;
}

// Copy destinations are in these logical units afterwards, and SDL scales and centres them in the
// output.
extern "C" int host_sdl_set_logical_size(void* renderer, int width, int height) {
    if (!renderer) return 0;
    return SDL_RenderSetLogicalSize(R(renderer), width, height) == 0;
}

// Both outputs are written on failure too, as 0, so no stale size is left behind.
extern "C" int host_sdl_output_size(void* renderer, int* width, int* height) {
    int w = 0, h = 0;
    const int ok = renderer && SDL_GetRendererOutputSize(R(renderer), &w, &h) == 0;
    if (width) *width = ok ? w : 0;
    if (height) *height = ok ? h : 0;
    return ok;
}

// A viewport of {80, 0, 640, 480} at scale 2 gives {160, 0, 1280, 960}.
extern "C" int host_sdl_viewport(void* renderer, HostRect* out) {
    if (!renderer || !out) return 0;
    // The viewport is kept in logical units; the scale maps it to the output.
    SDL_Rect vp;
    SDL_RenderGetViewport(R(renderer), &vp);
    float sx = 1, sy = 1;
    SDL_RenderGetScale(R(renderer), &sx, &sy);
    *out = HostRect{int(std::lround(vp.x * sx)), int(std::lround(vp.y * sy)), int(std::lround(vp.w * sx)),
                    int(std::lround(vp.h * sy))};
    return 1;
}

// Gives tightly packed RGB rows. It has to run before host_sdl_render_present, since SDL leaves
// the back buffer undefined after presenting. The sizes are zeroed first and set only on success.
extern "C" int host_sdl_read_pixels_rgb(void* renderer, uint8_t* out, int64_t capacity, int* width, int* height) {
    if (width) *width = 0;
    if (height) *height = 0;
    HostRect vp{};
    if (!out || !host_sdl_viewport(renderer, &vp) || vp.w <= 0 || vp.h <= 0) return 0;
    // Capacity is in bytes: 640 x 480 needs 921600. The 64-bit product keeps large sizes from
    // overflowing.
    if (int64_t(vp.w) * vp.h * 3 > capacity) return 0;
    // With a null rectangle SDL reads the whole viewport, which is the drawn area.
    if (SDL_RenderReadPixels(R(renderer), nullptr, SDL_PIXELFORMAT_RGB24, out, vp.w * 3) != 0) return 0;
    if (width) *width = vp.w;
    if (height) *height = vp.h;
    return 1;
}

extern "C" const char* host_sdl_error(void) { return SDL_GetError(); }

extern "C" uint64_t host_sdl_now_ms(void) { return host_display_perf_counter() / 1000000ull; }

extern "C" void* host_sdl_create_window(const char* title, int width, int height, int hidden) {
    // Video is started only when it is not up yet, so an earlier start by other code is reused.
    if (!SDL_WasInit(SDL_INIT_VIDEO) && SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return nullptr;
    return SDL_CreateWindow(title ? title : "", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, width, height,
                            hidden ? SDL_WINDOW_HIDDEN : SDL_WINDOW_SHOWN);
}

extern "C" void host_sdl_destroy_window(void* window) {
    if (window) SDL_DestroyWindow(static_cast<SDL_Window*>(window));
}
