/*
 * Wraps SDL2's window, video and cursor calls behind opaque pointers, so callers handle no SDL
 * type. Hints go in before video starts, and video starts before a window is created. For
 * exclusive fullscreen, host_window_pick_exclusive_mode stores a display mode in s_exclusive_mode,
 * host_window_reset_fullscreen attaches it to the window and host_window_enter_exclusive switches
 * to it. host_window_get_place can record the windowed layout beforehand for host_window_set_place
 * to put back.
 */
#include "frontend/host/host_window.h"

#include <SDL.h>

#include <cstdlib>

extern "C" {

void host_window_set_hints(int linear) {
    // SDL reads this when a texture is created, so textures made earlier keep their filter.
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, linear ? "1" : "0");
    // Keeps gamepad input coming while the window has no focus.
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    SDL_SetHint(SDL_HINT_JOYSTICK_HIDAPI, "1");
    SDL_SetHint(SDL_HINT_JOYSTICK_HIDAPI_XBOX, "1");
}

int host_window_init_video(void) {
    const Uint32 want = SDL_INIT_VIDEO | SDL_INIT_GAMECONTROLLER;
    // Both bits have to be set: with video alone running the test fails and SDL_Init adds the
    // gamepads. SDL counts starts per subsystem, so starting video again only raises its count.
    if (SDL_WasInit(want) == want) return 1;
    return SDL_Init(want) == 0 ? 1 : 0;
}

int host_window_init_video_only(void) { return SDL_Init(SDL_INIT_VIDEO) == 0 ? 1 : 0; }

const char* host_window_driver(void) {
    const char* d = SDL_GetCurrentVideoDriver();
    return d ? d : "";
}

void* host_window_create(const char* title, int width, int height, unsigned flags) {
    Uint32 f = 0;
    if (flags & HOST_WINDOW_OPENGL) f |= SDL_WINDOW_OPENGL;
    if (flags & HOST_WINDOW_RESIZABLE) f |= SDL_WINDOW_RESIZABLE;
    if (flags & HOST_WINDOW_HIDDEN) f |= SDL_WINDOW_HIDDEN;
    if (flags & HOST_WINDOW_HIGH_DENSITY) f |= SDL_WINDOW_ALLOW_HIGHDPI;
    return SDL_CreateWindow(title, SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, width, height, f);
}

void host_window_destroy(void* window) {
    if (window) SDL_DestroyWindow(static_cast<SDL_Window*>(window));
}

// No window counts as hidden.
int host_window_is_hidden(void* window) {
    if (!window) return 1;
    return (SDL_GetWindowFlags(static_cast<SDL_Window*>(window)) & SDL_WINDOW_HIDDEN) ? 1 : 0;
}

const char* host_window_error(void) { return SDL_GetError(); }

int host_window_display_lines(void* window) {
    if (!SDL_WasInit(SDL_INIT_VIDEO)) return 0;
    int display = 0;
    if (window) {
        display = SDL_GetWindowDisplayIndex(static_cast<SDL_Window*>(window));
        // A display that cannot be told falls back to the first one, as a null window does.
        if (display < 0) display = 0;
    }
    SDL_DisplayMode mode;
    if (SDL_GetCurrentDisplayMode(display, &mode) != 0 || mode.h <= 0) return 0;
    // SDL2 reports modes in pixels already; its density is 1 here.
    return mode.h;
}

void host_window_quit(void) { SDL_Quit(); }
}

int host_window_set_icon_rgba(void* window, const unsigned char* rgba, int width, int height) {
    if (!window || !rgba || width <= 0 || height <= 0) return 0;
    // The surface borrows the caller's pixels and SDL copies the icon, so neither has to outlive
    // this call. Rows have no padding: 256 bytes at width 64.
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<unsigned char*>(rgba), width, height, 32,
                                                              4 * width, SDL_PIXELFORMAT_RGBA32);
    if (!surface) return 0;
    SDL_SetWindowIcon(static_cast<SDL_Window*>(window), surface);
    SDL_FreeSurface(surface);
    return 1;
}

std::string host_window_base_path(void) {
    // SDL allocates this string and leaves freeing it to the caller, hence the copy.
    char* base = SDL_GetBasePath();
    if (!base) return {};
    std::string out(base);
    SDL_free(base);
    return out;
}

namespace {
// All zeros until a mode has been picked. There is one for the whole process, so a pick for
// another window replaces it.
SDL_DisplayMode s_exclusive_mode = {};

SDL_Window* as_window(void* w) { return static_cast<SDL_Window*>(w); }
int display_of(void* window) {
    const int d = window ? SDL_GetWindowDisplayIndex(as_window(window)) : 0;
    return d < 0 ? 0 : d;
}
}  // namespace

extern "C" {

void host_window_get_place(void* window, HostWindowPlace* out) {
    if (!out) return;
    *out = HostWindowPlace{};
    // The place is already zeroed here, so a null window yields no size, and host_window_set_place
    // then keeps the current one.
    if (!window) return;
    SDL_Window* w = as_window(window);
    SDL_GetWindowPosition(w, &out->x, &out->y);
    SDL_GetWindowSize(w, &out->w, &out->h);
    const Uint32 f = SDL_GetWindowFlags(w);
    out->maximized = (f & SDL_WINDOW_MAXIMIZED) ? 1 : 0;
    out->bordered = (f & SDL_WINDOW_BORDERLESS) ? 0 : 1;
    out->resizable = (f & SDL_WINDOW_RESIZABLE) ? 1 : 0;
}

int host_window_display_bounds(void* window, int* x, int* y, int* w, int* h) {
    SDL_Rect r;
    // On failure the outputs keep their old values.
    if (SDL_GetDisplayBounds(display_of(window), &r) != 0 || r.w <= 0 || r.h <= 0) return 0;
    if (x) *x = r.x;
    if (y) *y = r.y;
    if (w) *w = r.w;
    if (h) *h = r.h;
    return 1;
}

int host_window_pick_exclusive_mode(void* window, int refresh_hz) {
    const int d = display_of(window);
    SDL_DisplayMode desk;
    if (SDL_GetDesktopDisplayMode(d, &desk) != 0) return 0;
    SDL_DisplayMode want = desk, got;
    if (!SDL_GetClosestDisplayMode(d, &want, &got)) return 0;
    // Kept as the fallback for when no mode at the requested rate passes the test below.
    s_exclusive_mode = got;
    // SDL may answer with a larger mode or another rate, so both are checked. The tolerance is 2
    // in 1000 in whole numbers: at 144 Hz a difference of 1 fails (1000 > 288), at 500 Hz it
    // passes (1000 <= 1000).
    if (refresh_hz >= 30 && refresh_hz <= 1000) {
        want.refresh_rate = refresh_hz;
        SDL_DisplayMode at;
        if (SDL_GetClosestDisplayMode(d, &want, &at) && at.w == desk.w && at.h == desk.h &&
            std::abs(at.refresh_rate - refresh_hz) * 1000 <= refresh_hz * 2)
            s_exclusive_mode = at;
    }
    return 1;
}

int host_window_reset_fullscreen(void* window, int exclusive) {
    if (!window) return 0;
    SDL_Window* w = as_window(window);
    // Fullscreen is left first, so the mode is stored for the next switch instead of being applied
    // to a live fullscreen window.
    if (SDL_SetWindowFullscreen(w, 0) != 0) return 0;
    return SDL_SetWindowDisplayMode(w, exclusive ? &s_exclusive_mode : nullptr) == 0 ? 1 : 0;
}

// Switches to the mode host_window_reset_fullscreen attached, so that call comes first.
int host_window_enter_exclusive(void* window) {
    return window && SDL_SetWindowFullscreen(as_window(window), SDL_WINDOW_FULLSCREEN) == 0 ? 1 : 0;
}

void host_window_restore(void* window) {
    if (window) SDL_RestoreWindow(as_window(window));
}

void host_window_maximize(void* window) {
    if (window) SDL_MaximizeWindow(as_window(window));
}

void host_window_cover(void* window, int x, int y, int w, int h) {
    if (!window) return;
    SDL_Window* win = as_window(window);
    SDL_SetWindowBordered(win, SDL_FALSE);
    SDL_SetWindowResizable(win, SDL_FALSE);
    SDL_SetWindowPosition(win, x, y);
    SDL_SetWindowSize(win, w, h);
}

// `maximized` is not applied here; host_window_maximize is the call for that.
void host_window_set_place(void* window, const HostWindowPlace* p) {
    if (!window || !p) return;
    SDL_Window* win = as_window(window);
    SDL_SetWindowBordered(win, p->bordered ? SDL_TRUE : SDL_FALSE);
    SDL_SetWindowResizable(win, p->resizable ? SDL_TRUE : SDL_FALSE);
    if (p->w > 0 && p->h > 0) SDL_SetWindowSize(win, p->w, p->h);
    SDL_SetWindowPosition(win, p->x, p->y);
}

// SDL2 has no call that waits for the window manager; pumping its events
// lets the pending changes land.
void host_window_sync(void*) { SDL_PumpEvents(); }

// SDL_QUERY reports the state without changing it.
int host_window_cursor_visible(void) { return SDL_ShowCursor(SDL_QUERY) == SDL_ENABLE ? 1 : 0; }
void host_window_show_cursor(int on) { SDL_ShowCursor(on ? SDL_ENABLE : SDL_DISABLE); }
}

extern "C" const char* host_window_title(void* window) {
    const char* t = window ? SDL_GetWindowTitle(as_window(window)) : nullptr;
    return t ? t : "";
}

extern "C" void host_window_set_title(void* window, const char* title) {
    if (window && title) SDL_SetWindowTitle(as_window(window), title);
}
