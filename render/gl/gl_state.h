// Module state of the OpenGL renderer shared between its files. Everything
// here lives on the thread that holds the context.
#pragma once
#include <cstdint>

#include "render/gl/gl_entry.h"

// What outlives a context, so it stays out of the context's record: the
// window it draws to, the swap interval asked for (set before a context
// exists and kept when one is rebuilt), and whether the last context's GPU
// was NVIDIA's (the pacing may ask after the context is gone).
struct GlWindowState {
    void* window = nullptr;
    int swap_interval = 1;
    int vendor_nvidia = 0;
};
extern GlWindowState g_gl_window;
// The context itself; all 0 without one, forgotten with = {} when it goes.
struct GlContextState {
    void* handle = nullptr;
    uint8_t pipeline_ready = 0;         // all the context's objects were made: draws go to the GPU
    uint8_t* upload_staging = nullptr;  // VRAM rectangles converted or cleared on their way to the GPU
};
extern GlContextState g_gl_context;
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
// The context's vertex arrays and their buffers; all 0 without a context.
struct GlVertexArrays {
    GLuint present, empty;             // the presenters' and the attribute-less draws'
    GLuint geometry, geometry_buffer;  // untextured primitives
    GLuint textured, textured_buffer;  // textured primitives
    GLuint blit, blit_buffer;          // copies between surfaces
};
extern GlVertexArrays g_gl_arrays;
// The context's surfaces; all 0 without a context.
struct GlSurfaceObjects {
    GLuint interp_frames[3];  // captured guest frames the blend presenter mixes
    GLuint interp_fbo;        // captures of another size are scaled through it
    // The target: VRAM at the target scale with its depth-stencil (mask bit).
    GLuint target_tex, target_depth_stencil, target_fbo;
    // Copy and stencil staging at the target scale; grows on demand.
    GLuint scratch_tex, scratch_fbo;
    int scratch_w, scratch_h;
    // Copy staging of the high-resolution-window mode.
    GLuint hires_copy_tex, hires_copy_fbo;
    GLuint upload_tex;                  // processor VRAM as RGBA, 1024x512
    GLuint vram_raw_tex, vram_raw_fbo;  // VRAM's 16-bit words, 1024x512
};
extern GlSurfaceObjects g_gl_surfaces;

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
