#include "frontend/host/host_gl_hidden.h"

#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "frontend/host/host_window_gl.h"

extern "C" void* host_gl_hidden_window_open(int width, int height, char* err, size_t err_size) {
    // The dummy and offscreen drivers carry no GL; X does (Xvfb included).
    const char* driver = std::getenv("SDL_VIDEODRIVER");
    if (driver && (std::strcmp(driver, "dummy") == 0 || std::strcmp(driver, "offscreen") == 0))
        setenv("SDL_VIDEODRIVER", "x11", 1);
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        if (err && err_size) std::snprintf(err, err_size, "SDL video: %s", SDL_GetError());
        return nullptr;
    }
    configure_core_gl_context_attributes();
    SDL_Window* w = SDL_CreateWindow("kelvane", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, width, height,
                                     SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (!w) {
        if (err && err_size) std::snprintf(err, err_size, "window: %s", SDL_GetError());
    }
    return w;
}

// The video subsystem stays up: quitting it unloads the GL driver, whose
// allocations would then show as leaks of an unknown module.
extern "C" void host_gl_hidden_window_close(void* window) {
    if (window) SDL_DestroyWindow(static_cast<SDL_Window*>(window));
}
