// The window side of OpenGL: attributes, context, swap interval and entry
// points. The renderer sees only opaque handles, never an SDL type.
#pragma once

extern "C" {
// Asks for a GL 3.3 core profile, double buffering and an 8-bit stencil; must
// run before the window is created.
void configure_core_gl_context_attributes(void);
// Double-buffered default framebuffer with an 8-bit stencil.
void host_gl_request_default_framebuffer(void);
// A new context on `window`, or null (see host_gl_error).
void* host_gl_create_context(void* window);
// 1 on success.
int host_gl_make_current(void* window, void* context);
void host_gl_delete_context(void* context);
// 1 when the driver accepted the interval.
int host_gl_set_swap_interval(int interval);
// The driver's interval, or -2 when it cannot tell.
int host_gl_get_swap_interval(void);
void* host_gl_get_proc_address(const char* name);
void host_gl_swap(void* window);
// The last SDL error text.
const char* host_gl_error(void);
}
