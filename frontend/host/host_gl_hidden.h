// A hidden window carrying a GL 3.3 core context, for runs that draw with
// OpenGL but show nothing (the headless runner, benchmarks).
#pragma once
#include <cstddef>

extern "C" {
// The window (an opaque handle), or null with the reason in err.
void* host_gl_hidden_window_open(int width, int height, char* err, size_t err_size);
void host_gl_hidden_window_close(void* window);
}
