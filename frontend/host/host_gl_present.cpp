// Window facts the OpenGL presentation needs: the drawable size, the host
// tick count and the performance counter.
#include "render/gl/gl_host.h"

#include <SDL.h>

#include "frontend/host/host_display.h"

extern "C" void host_gl_drawable_size(void* window, int* width, int* height) {
    int w = 0, h = 0;
    if (window) SDL_GL_GetDrawableSize(static_cast<SDL_Window*>(window), &w, &h);
    if (width) *width = w;
    if (height) *height = h;
}

// The presentation's clocks (frontend/host/host_display.cpp), which need no SDL.
extern "C" uint32_t host_gl_ticks_ms(void) { return uint32_t(host_display_ticks_ms()); }
extern "C" uint64_t host_gl_perf_counter(void) { return host_display_perf_counter(); }
extern "C" uint64_t host_gl_perf_frequency(void) { return host_display_perf_frequency(); }
