// The window side of OpenGL: attributes asked for before the window exists.
// The context, swap interval and entry points the renderer uses are declared
// in render/gl/gl_host.h.
#pragma once

extern "C" {
// Asks for a GL 3.3 core profile, double buffering and an 8-bit stencil; must
// run before the window is created.
void configure_core_gl_context_attributes(void);
}
