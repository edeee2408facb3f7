#include "frontend/host/host_window.h"

#include <SDL.h>

extern "C" {

void host_window_set_hints(int linear) {
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, linear ? "1" : "0");
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    SDL_SetHint(SDL_HINT_JOYSTICK_HIDAPI, "1");
    SDL_SetHint(SDL_HINT_JOYSTICK_HIDAPI_XBOX, "1");
}

int host_window_init_video(void) {
    const Uint32 want = SDL_INIT_VIDEO | SDL_INIT_GAMECONTROLLER;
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
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<unsigned char*>(rgba), width, height, 32,
                                                              4 * width, SDL_PIXELFORMAT_RGBA32);
    if (!surface) return 0;
    SDL_SetWindowIcon(static_cast<SDL_Window*>(window), surface);
    SDL_FreeSurface(surface);
    return 1;
}

std::string host_window_base_path(void) {
    char* base = SDL_GetBasePath();
    if (!base) return {};
    std::string out(base);
    SDL_free(base);
    return out;
}
