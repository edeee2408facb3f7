// The window's drawable size in pixels, for the renderer's reports.
#pragma once

extern "C" {
// Writes 0 x 0 without a window.
void host_gl_drawable_size(void* window, int* width, int* height);
}
