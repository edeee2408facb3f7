// OpenGL presentation of the guest frame: the displayed VRAM area, the
// native-widescreen surface or a picture composed on the CPU, fitted into the
// window with the display aspect; the unchanged-frame skip and the bezel.
#pragma once
#include <cstddef>
#include <cstdint>

#include "render/gl/gl_entry.h"

// Present paths as the probe ring and g_gl_present.last_path number them.
enum : int {
    k_path_forgotten = -1,
    k_path_vram = 0,
    k_path_wide = 1,
    k_path_cpu = 2,
    k_path_blank = 3,
    k_path_blended = 4,
    k_path_stereo = 5,
};

struct GlFitRect {
    int x, y, w, h;
};

// Window fit: width-first, then height-limited, centred (integer division).
GlFitRect gl_fit_aspect(int win_w, int win_h, int num, int den);
// The fit of the three paths: 4:3 when forced, else the display aspect.
GlFitRect gl_fit_window(int win_w, int win_h, int force_4_3);
// The CPU path's rectangle inside the fitted one: short pictures (1..191
// lines) at h/240 of the height, centred; a crop keeps the left edge.
GlFitRect gl_fit_cpu_picture(GlFitRect fit, int w, int h, int crop_w);

// The default framebuffer, whole, cleared to black.
void gl_clear_window_black(int W, int H);
// BGRA pixels into an RGBA8 texture whose size is kept in *tw x *th:
// replaced in place when the size holds, reallocated when it changes.
void gl_upload_bgra(GLuint tex, int w, int h, const void* pixels, int* tw, int* th);

// What the last present drew and where; reset with = {} from the power-on
// list.
struct GlPresentFrameState {
    int last_path = k_path_forgotten;
    int last_dx = 0, last_dy = 0, last_dw = 0, last_dh = 0;  // its window rectangle
    int last_win_w = 0, last_win_h = 0;  // the window's size then: a resize redraws
    int crop_dx = 0, crop_dy = 0, crop_w = 0, crop_h = 0;
    uint64_t probe_swaps = 0, probe_skips = 0;  // presents swapped and skipped, for the probe
    // The window's size when this frame's drawing first asked for it: a window
    // resized meanwhile holds a frame laid out for another size.
    int frame_w = 0, frame_h = 0, frame_open = 0;
};
extern GlPresentFrameState g_gl_present;
// The CPU picture's and the bezel's textures: they go with the context
// (gl_present_frame_forget), not with a power-on.
struct GlPresentTextures {
    GLuint picture = 0;
    int picture_w = 0, picture_h = 0;
    GLuint bezel = 0;
};
extern GlPresentTextures g_gl_present_textures;

// One stereo eye pair as the render passes publish it.
struct GlStereoPair {
    GLuint tex[2];
    int w[2], h[2];
    int origin_x, origin_y;
    int src_w, src_h;
    uint64_t cycles;
};
// The published pairs and the one shown; reset with = {} from the power-on
// list (the pairs are also forgotten with the context).
struct GlStereoState {
    int valid = 0, mode = 0, current = 0;
    GlStereoPair pairs[2] = {};
    uint64_t presents = 0;
};
extern GlStereoState g_gl_stereo;

// Draws (sx, sy, sw, sh) of tex (extent tex_w x tex_h source units, `scale`
// texels per unit) into the window viewport; top_down puts sy at the top.
void present_target_quad(GLuint tex, float tex_w, float tex_h, float sx, float sy, float sw, float sh, int linear,
                         int vx, int vy, int vw, int vh, int top_down, int use_gamma, int scale);
// The same; full_range shows the surfaces' 5-bit colour k as the software
// picture does, 8k + k / 4, from either colour basis.
void present_quad(GLuint tex, float tex_w, float tex_h, float sx, float sy, float sw, float sh, int linear, int vx,
                  int vy, int vw, int vh, int top_down, int use_gamma, int scale, bool full_range);
// How present_quad samples its picture into a vw x vh viewport: the texture
// rectangle, the filter (0 one sample, 3 area average), texture and footprint
// sizes in texels, linear filtering and the scanline terms. The blend draws
// its captures with the same, so a blended still picture is the plain one.
struct GlPresentSampling {
    float uv[4];
    int filter;
    float tex_size[2], footprint[2];
    int linear;
    int scanline;
    float scan_lines, scan_scale;
};
GlPresentSampling present_sampling(float tex_w, float tex_h, float sx, float sy, float sw, float sh, int linear, int vw,
                                   int vh, int top_down, int scale);
void present_bezel(int win_w, int win_h, int vx, int vy, int vw, int vh);
// 1 when no VRAM bit in the clipped rectangle changed since its last present.
bool present_rect_clean(int x, int y, int w, int h);
// The window's drawable size.
void gl_window_size(int* w, int* h);
// Whether the window is still W x H as when this frame's drawing began;
// the next ask begins the next frame.
bool gl_window_size_held_since_frame_began(int W, int H);
// Names and sizes forgotten with the context.
void gl_present_frame_forget(void);

extern "C" {
// 1 when presented, skipped as unchanged or refused for want of a context
// (nothing to fall back to); 0 only without a context.
int gl_renderer_present_vram(int x, int y, int w, int h, int smooth, int force_4_3);
// 1 presented or skipped; 0 when no wide surface belongs to x.
int gl_renderer_present_wide_fbo(int x, int y, int h, int smooth);
// w x h pixels, blue in the lowest byte. 1 when presented.
int gl_renderer_present(const uint32_t* pixels, int w, int h, int smooth, int force_4_3, int crop_w);
// rgba rows top first; null or a size not positive removes the bezel.
int gl_renderer_set_bezel(const uint8_t* rgba, int w, int h);
int gl_renderer_has_bezel(void);
// Decodes an encoded image (PNG, JPEG ...) and makes it the bezel. Its size
// is read first and refused when empty or larger than the GPU takes, before
// any pixel is decoded. 1 on success with the size in w, h.
int gl_renderer_set_bezel_image(const uint8_t* data, size_t size, int* w, int* h);
// Path state, counters and the stereo pairs back to power-on.
void gl_present_frame_power_on_reset(void);
}
