/*
 * Creates OpenGL contexts on SDL windows and handles their swaps. The attributes are process-wide
 * SDL state read when a window or context is created, so they are requested first, then the window
 * is made, then its context. The swap interval belongs to the context current on the calling
 * thread. SDL's text for a failure is available from host_gl_error.
 */
#include "frontend/host/host_window_gl.h"

#include <SDL.h>

#include "render/gl/gl_host.h"

extern "C" void configure_core_gl_context_attributes(void) {
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
}

// Leaves the version and profile as they were last requested.
extern "C" void host_gl_request_default_framebuffer(void) {
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
}

extern "C" void* host_gl_create_context(void* window) {
    if (!window) {
        // Gives host_gl_error a reason to report for this null as well.
        SDL_SetError("no window");
        return nullptr;
    }
    return SDL_GL_CreateContext(static_cast<SDL_Window*>(window));
}

extern "C" void* host_gl_create_shared_context(void* window) {
    if (!window) {
        SDL_SetError("no window");
        return nullptr;
    }
    // Sharing is with the context current on this thread, so one has to be current. The flag is
    // cleared afterwards, or later contexts would share too. SDL also makes the new context
    // current, replacing the previous one.
    SDL_GL_SetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, 1);
    void* ctx = SDL_GL_CreateContext(static_cast<SDL_Window*>(window));
    SDL_GL_SetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, 0);
    return ctx;
}

// Exported by SDL 2.26 without a declaration in its headers; SDL's own threads
// call it when they end.
extern "C" void SDL_TLSCleanup(void);

// Has to run on the thread that is ending, since it frees that thread's own SDL storage.
extern "C" void host_gl_thread_release(void) { SDL_TLSCleanup(); }

extern "C" void host_gl_set_hint(const char* name, const char* value) { SDL_SetHint(name, value); }

extern "C" int host_gl_make_current(void* window, void* context) {
    return SDL_GL_MakeCurrent(static_cast<SDL_Window*>(window), static_cast<SDL_GLContext>(context)) == 0;
}

extern "C" void host_gl_delete_context(void* context) {
    if (context) SDL_GL_DeleteContext(static_cast<SDL_GLContext>(context));
}

extern "C" int host_gl_set_swap_interval(int interval) { return SDL_GL_SetSwapInterval(interval) == 0; }

extern "C" int host_gl_get_swap_interval(void) {
    // -1 is a real interval, adaptive vsync, so a missing context needs another value.
    if (!SDL_GL_GetCurrentContext()) return -2;
    return SDL_GL_GetSwapInterval();
}

extern "C" void* host_gl_get_proc_address(const char* name) { return SDL_GL_GetProcAddress(name); }

extern "C" void host_gl_swap(void* window) {
    if (window) SDL_GL_SwapWindow(static_cast<SDL_Window*>(window));
}

extern "C" const char* host_gl_error(void) { return SDL_GetError(); }
