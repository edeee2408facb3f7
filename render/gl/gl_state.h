// Module state of the OpenGL renderer shared between its files. Everything
// here lives on the thread that holds the context.
#pragma once
#include <cstdint>

#include "render/gl/gl_entry.h"

extern void* g_win;
extern void* g_ctx;
extern uint8_t g_raster_ok;
extern int g_vendor_nvidia;
extern int g_swap_interval;
// The context's scales: the one asked for, the target surfaces' (the
// internal resolution) and the output's that draws land at, chosen when the
// surfaces are planned and lowered when an allocation fails.
struct GlScaleState {
    int requested = 1;
    int target = 1;
    int output = 1;
    int high_res_window = 0;   // the high-resolution-window mode was chosen
    int target_allocated = 0;  // the scale the target surfaces hold (0: none)
    int retries = 0;           // allocations retried one scale lower
    int max_dimension = 0;     // largest surface side the GPU takes (0 when unknown)
    // Sub-pixel shift onto the console's integer grid at the target scale and
    // at the output scale.
    float target_shift = 0.5f - 1.0f / 64.0f, output_shift = 0.5f - 1.0f / 64.0f;
};
extern GlScaleState g_gl_scale;
extern GLuint g_present_vao, g_empty_vao;
extern GLuint g_geo_vao, g_geo_vbo, g_tex_vao, g_tex_vbo, g_blit_vao, g_blit_vbo;
extern GLuint g_interp_tex[3];
extern GLuint g_hr_tex, g_hr_rb, g_hr_fbo;
extern GLuint g_scratch_tex, g_scratch_fbo;
extern int g_scratch_w, g_scratch_h;
extern GLuint g_hiw_scratch_tex, g_hiw_scratch_fbo;
extern GLuint g_up_tex, g_raw_tex, g_raw_fbo;
extern uint8_t* g_conv;

struct GlPresentUniforms {
    GLint tex, uv_rect, tex_size, sharp_scale, sharp, gamma, chroma, full_range;
    GLint scanline, scanline_strength, scanline_lines, scanline_scale;
};
struct GlInterpUniforms {
    GLint prev, curr, alpha, uv_rect, blend_mode, gamma;
    GLint scanline, scanline_strength, scanline_lines, scanline_scale, full_range;
    GLint tex_size, sharp_scale, sharp;
};
struct GlPackUniforms {
    GLint src, scale;
};
// The context's programs and the uniforms looked up once they are built; all
// 0 without a context.
struct GlPrograms {
    GLuint present, interp;  // the presenters: one frame, a blend of two
    GLuint geometry, textured;  // untextured and textured primitives
    GLuint blit, blit_output;   // copies at the target scale and at the output scale
    GLuint pack, stencil;
    GlPresentUniforms present_uniforms;
    GlInterpUniforms interp_uniforms;
    GlPackUniforms pack_uniforms;
};
extern GlPrograms g_gl_programs;

// The state every entry point leaves behind: framebuffer 0, no program or
// vertex array, blend equation add with blending off, stencil and scissor
// off, pack and unpack alignment 4.
void gl_state_settle(void);

// Coherence (gl_coherence.cpp).
void gl_coherence_reset(void);
// Reads the GL copy back into the processor copy before the context goes.
void gl_coherence_shutdown(void);
// Presentation (gl_present.cpp).
void gl_present_forget_size(void);
void gl_present_lookup_uniforms(void);

extern "C" {
// Takes the context back from the render thread under a reason name, for the
// rest of the guest frame; at once when there is no render thread, on the
// render thread itself, or while already held.
void gl_rth_acquire(const char* reason);
}

// Services of pieces not built yet; their stand-ins answer "off".
extern "C" {
// Frame generation is drawing an in-between frame.
int gl_renderer_fg_drawing(void);
// The dynamic-resolution setting is on (the front end answers).
int gl_renderer_dynres_wanted(void);
// Temporal blending of guest frames is configured and valid.
int gl_renderer_interpolation_enabled(void);
// An XR session runs.
int psx_openxr_session_active(void);
}
// A render pass is running (its GL side).
extern int g_pass_active;
extern "C" {
// 1 when a write of the named operation to (x, y, w, h) is refused by the
// running render pass.
int pass_refuse_write(const char* op, int x, int y, int w, int h);
}
// Post effects mark bloom sources in stencil bit 1 while this is set.
extern int g_bcls_on;
