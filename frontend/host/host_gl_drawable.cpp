/*
 * Asks SDL through locals that start at zero, so either output pointer may be null.
 */
#include "frontend/host/host_gl_drawable.h"

#include <SDL.h>

extern "C" void host_gl_drawable_size(void* window, int* width, int* height) {
    int w = 0, h = 0;
    if (window) SDL_GL_GetDrawableSize(static_cast<SDL_Window*>(window), &w, &h);
    if (width) *width = w;
    if (height) *height = h;
}
