// SDL's 2D renderer for software presentation: the window it draws into and
// the letterboxed viewport. The renderer, texture, copy, vsync and read-back
// functions the presenter calls are declared in render/gl/gl_host.h. Handles
// are opaque so the presenter never names an SDL type.
#pragma once
#include <cstdint>

#include "render/gl/gl_host.h"

extern "C" {
// The drawn area inside the output (the letterboxed viewport), in output pixels.
int host_sdl_viewport(void* renderer, HostRect* out);
// A window for the 2D renderer (hidden when asked); null on failure.
void* host_sdl_create_window(const char* title, int width, int height, int hidden);
void host_sdl_destroy_window(void* window);
}
