// Context, programs and surfaces of the OpenGL renderer.
#pragma once
#include <cstdint>

#include "render/gl/gl_entry.h"

extern "C" {
// 1 when the pipeline is ready, 0 on failure (no context left behind).
int gl_renderer_init_context(void* window);
// Frees everything; safe after a failed initialisation.
void gl_renderer_shutdown(void);
void gl_renderer_render_thread_stop(void);
void gl_renderer_set_swap_interval(int interval);
// -2 without a context or when the driver cannot tell.
int gl_renderer_get_swap_interval(void);
int gl_renderer_vendor_is_nvidia(void);
// The requested internal scale (1..32), used by the next initialisation.
void gl_renderer_request_scale(int scale);

// What the context and surfaces settled on.
int gl_renderer_raster_ok(void);
int gl_renderer_hr_scale(void);
int gl_renderer_out_scale(void);
int gl_renderer_hiw(void);
int gl_renderer_hr_alloc(void);
int gl_renderer_scale_retries(void);

// Test hooks: bit s of `mask` makes the high-resolution surfaces fail to
// allocate at scale s; GPU limits replace the driver's when non-zero.
void gl_renderer_fail_scales_for_test(uint32_t mask);
void gl_renderer_limits_for_test(int max_texture, int max_renderbuffer, int max_viewport);
// Program n (0..7 in build order) gets a fragment source that does not compile; -1 none.
void gl_renderer_break_program_for_test(int n);
}

GLuint make_tex(GLint internal_format, int width, int height, GLenum format, GLenum type);
// Program name or 0. `dual` binds "frag"/"blend_factor" to output 0 indices 0/1.
GLuint build_program_ex(const char* vs, const char* fs, int dual);
int make_fbo(GLuint* fbo, GLuint tex, GLuint rb);
