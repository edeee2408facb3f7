// Software rasteriser: the reference renderer behind SW_BACKEND and the exact
// 1x authority the OpenGL backend keeps beside its own drawing.
//
// It draws into the GPU core's 1x VRAM and, at scales 2-4, into a
// high-resolution copy used only for display output. Textures and CLUTs are
// always read from the 1x VRAM.
#pragma once
#include <cstdint>

#include "runtime/gpu/core/gpu_backend.h"

extern "C" {

// One surface a primitive is drawn into. A pixel (x, y) is written only when it
// lies inside width x height and inside the inclusive clip rectangle.
struct RasterTarget {
    uint16_t* pixels;
    int width, height;
    int scale;  // 1 for VRAM
    int clip_x1, clip_y1, clip_x2, clip_y2;
};

// --- State and scale ---
// Everything back to process start: no VRAM bound, scale 1 without a surface,
// authority off, one-triangle values and counters cleared.
void sw_power_on_reset(void);
void sw_renderer_init(uint16_t* vram);
void sw_renderer_rebind_vram(uint16_t* vram);
void sw_renderer_set_scale(int scale);
int sw_renderer_scale(void);
// Size of the high-resolution surface (1024 x 512 when there is none).
void sw_renderer_hr_size(int* width, int* height);
// The high-resolution surface, or null at scale 1.
const uint16_t* sw_renderer_hr_pixels(void);
void sw_set_texture_filter(int mode);
int sw_texture_filter(void);
void sw_set_semi_transparency(int enabled, int mode);
void sw_set_mask_bits(int set_mask, int check_mask);
void sw_set_texture_window(uint32_t word);
void sw_set_color_modulation(int r, int g, int b, int raw_texture);
void sw_set_precise_triangle(int valid, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t x2, int32_t y2);
void sw_set_perspective_triangle(int valid, float q0, float q1, float q2);
void sw_set_draw_area(int x1, int y1, int x2, int y2);
void sw_get_draw_area(int* x1, int* y1, int* x2, int* y2);
void sw_set_draw_offset(int x, int y);
void sw_set_faithful_authority(int on);
int sw_faithful_authority(void);
uint32_t sw_perspective_triangle_count(void);

// --- Triangles ---
void sw_draw_flat_triangle(int x0, int y0, int x1, int y1, int x2, int y2, uint16_t colour);
void sw_draw_gouraud_triangle(int x0, int y0, uint16_t c0, int x1, int y1, uint16_t c1, int x2, int y2,
                              uint16_t c2);
void sw_draw_textured_triangle(int x0, int y0, int u0, int v0, int x1, int y1, int u1, int v1, int x2, int y2,
                               int u2, int v2, int clut_x, int clut_y, int texpage);
void sw_draw_shaded_textured_triangle(int x0, int y0, int u0, int v0, uint32_t c0, int x1, int y1, int u1,
                                      int v1, uint32_t c1, int x2, int y2, int u2, int v2, uint32_t c2,
                                      int clut_x, int clut_y, int texpage, int raw_texture);

// --- Rectangles, lines, fill and copy ---
void sw_fill_rect(int x, int y, int w, int h, uint16_t colour);
void sw_copy_rect(int src_x, int src_y, int dst_x, int dst_y, int w, int h);
void sw_draw_flat_rect(int x, int y, int w, int h, uint16_t colour);
void sw_draw_textured_rect(int x, int y, int w, int h, int u, int v, int clut_x, int clut_y, int texpage);
void sw_draw_textured_rect_scaled(int x, int y, int w, int h, int u0, int v0, int u1, int v1, int clut_x,
                                  int clut_y, int texpage);
void sw_draw_line(int x0, int y0, int x1, int y1, uint16_t colour);
void sw_draw_shaded_line(int x0, int y0, uint16_t c0, int x1, int y1, uint16_t c1);

// --- VRAM transfers and display output ---
uint16_t sw_vram_read(int x, int y);
void sw_vram_write(int x, int y, uint16_t pixel);
void sw_vram_transfer_in(int x, int y, int w, int h, const uint16_t* src);
void sw_vram_transfer_out(int x, int y, int w, int h, uint16_t* dst);
// 32-bit 0xAARRGGBB output; pitch in bytes. Answer: pixels written.
int sw_render_display(uint32_t* out, size_t capacity_pixels, int pitch_bytes, int x, int y, int w, int h);
int sw_render_display_hires(uint32_t* out, size_t capacity_pixels, int pitch_bytes, int x, int y, int w, int h);

// --- Wide surfaces (native widescreen) ---
// Up to four surfaces W x 512 (times the scale), keyed by the VRAM x of their
// 4:3 area. Changing W or the scale frees them all.
void sw_wide_configure(int width, int margin);
// Answers 1 when the view changed.
int sw_wide_set_view(int enabled, int shift, int pad_left, int pad_right);
uint16_t* sw_wide_set_target(int key);  // the surface, or null
int sw_wide_disable_target(void);
int sw_wide_clear(int key, int y, int h, uint16_t colour);
void sw_wide_clear_margins(int key, int y, int h, uint16_t colour, int flags);
int sw_render_wide_display(uint32_t* out, int pitch_bytes, int key, int y, int h);
int sw_wide_dump_full(uint32_t* out, int capacity_pixels, int* out_width, int* out_height, int key);
int sw_wide_feedback_rect(int src_key, int sx, int sy, int dx, int dy, int w, int h, int r, int g, int b, int raw,
                          int mode);
// One 16 x 16 textured tile into the current wide surface.
void sw_wide_emit_tile(int row_base, int x, int y, int u, int v, int clut_x, int clut_y, int texpage,
                       uint32_t colour, int semi, int mode, int raw);
int sw_wide_width(void);
// No width, no surfaces, no target, no view.
void sw_wide_power_on_reset(void);
// Test seam: refuse surface allocations.
void sw_wide_refuse_alloc_for_test(int on);
}
