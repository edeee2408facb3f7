// Window facts the OpenGL presentation needs: the drawable size, the host
// tick count and the performance counter. The renderer sees no SDL type.
#pragma once
#include <cstdint>

extern "C" {
// The window's drawable size in pixels; 0 x 0 without a window.
void host_gl_drawable_size(void* window, int* width, int* height);
// Milliseconds since SDL started.
uint32_t host_gl_ticks_ms(void);
uint64_t host_gl_perf_counter(void);
uint64_t host_gl_perf_frequency(void);
}
