// Renderer backend table and the renderer switch (gr_*).
//
// Every drawing, state and VRAM operation the GPU core decodes goes through the
// active GpuBackend. Coordinates are VRAM pixels with the drawing offset already
// applied; "15-bit"/"16-bit" colours are VRAM pixels (mask in bit 15), "24-bit"
// colours are command colours 0xBBGGRR. texpage is the 9-bit texture-page
// attribute, clut_x a pixel x (multiple of 16), clut_y a row.
//
// Slots 10-12 and 33-44 may be null; the switch tests them. All other slots are
// called without a test, so every backend fills them.
#pragma once
#include <cstddef>
#include <cstdint>

extern "C" {

struct GpuBackend {
    const char* name;
    /*  1 */ void (*init)(uint16_t* vram);
    /*  2 */ void (*set_scale)(int scale);
    /*  3 */ int (*scale)(void);
    /*  4 */ void (*set_texture_filter)(int mode);
    /*  5 */ int (*texture_filter)(void);
    /*  6 */ void (*set_semi_transparency)(int enabled, int mode);
    /*  7 */ void (*set_mask_bits)(int set_mask, int check_mask);
    /*  8 */ void (*set_texture_window)(uint32_t word);
    /*  9 */ void (*set_color_modulation)(int r, int g, int b, int raw_texture);
    /* 10 */ void (*set_precise_triangle)(int valid, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                                          int32_t x2, int32_t y2);  // 16.16 fixed point
    /* 11 */ void (*set_perspective_triangle)(int valid, float w0, float w1, float w2);
    /* 12 */ void (*set_dither)(int enabled);
    /* 13 */ void (*fill_rect)(int x, int y, int w, int h, uint16_t colour);
    /* 14 */ void (*copy_rect)(int src_x, int src_y, int dst_x, int dst_y, int w, int h);
    /* 15 */ void (*draw_flat_triangle)(int x0, int y0, int x1, int y1, int x2, int y2, uint16_t colour);
    /* 16 */ void (*draw_gouraud_triangle)(int x0, int y0, uint16_t c0, int x1, int y1, uint16_t c1, int x2,
                                           int y2, uint16_t c2);
    /* 17 */ void (*draw_textured_triangle)(int x0, int y0, int u0, int v0, int x1, int y1, int u1, int v1,
                                            int x2, int y2, int u2, int v2, int clut_x, int clut_y,
                                            int texpage);
    /* 18 */ void (*draw_shaded_textured_triangle)(int x0, int y0, int u0, int v0, uint32_t c0, int x1, int y1,
                                                   int u1, int v1, uint32_t c1, int x2, int y2, int u2, int v2,
                                                   uint32_t c2, int clut_x, int clut_y, int texpage,
                                                   int raw_texture);
    /* 19 */ void (*draw_flat_rect)(int x, int y, int w, int h, uint16_t colour);
    /* 20 */ void (*draw_textured_rect)(int x, int y, int w, int h, int u, int v, int clut_x, int clut_y,
                                        int texpage);
    /* 21 */ void (*draw_textured_rect_scaled)(int x, int y, int w, int h, int u0, int v0, int u1, int v1,
                                               int clut_x, int clut_y, int texpage);
    /* 22 */ void (*draw_line)(int x0, int y0, int x1, int y1, uint16_t colour);
    /* 23 */ void (*draw_shaded_line)(int x0, int y0, uint16_t c0, int x1, int y1, uint16_t c1);
    // 24-25: the pixels written, or 0 when the picture would reach past the
    // buffer's capacity_pixels (rows at pitch_bytes, the last one only as wide
    // as the picture). The high-resolution one is at the scale in force.
    /* 24 */ int (*render_display)(uint32_t* out, size_t capacity_pixels, int pitch_bytes, int x, int y, int w,
                                   int h);
    /* 25 */ int (*render_display_hires)(uint32_t* out, size_t capacity_pixels, int pitch_bytes, int x, int y,
                                         int w, int h);
    /* 26 */ void (*vram_write)(int x, int y, uint16_t pixel);
    /* 27 */ uint16_t (*vram_read)(int x, int y);
    /* 28 */ void (*vram_transfer_in)(int x, int y, int w, int h, const uint16_t* src);
    /* 29 */ void (*vram_transfer_out)(int x, int y, int w, int h, uint16_t* dst);
    /* 30 */ void (*set_draw_area)(int x1, int y1, int x2, int y2);
    /* 31 */ void (*get_draw_area)(int* x1, int* y1, int* x2, int* y2);
    /* 32 */ void (*set_draw_offset)(int x, int y);
    /* 33 */ void (*wide_configure)(int width, int margin);
    /* 34 */ int (*wide_set_view)(int enabled, int shift, int pad_left, int pad_right);
    /* 35 */ uint16_t* (*wide_set_target)(int key);  // the surface, or null
    /* 36 */ int (*wide_disable_target)(void);
    /* 37 */ int (*wide_clear)(int key, int first_row, int row_count, uint16_t colour);
    /* 38 */ void (*wide_clear_margins)(int key, int first_row, int row_count, uint16_t colour, int flags);
    /* 39 */ int (*render_wide_display)(uint32_t* out, int pitch_bytes, int key, int first_row, int row_count);
    /* 40 */ int (*wide_dump_full)(uint32_t* out, int capacity_pixels, int* out_width, int* out_height, int key);
    /* 41 */ void (*set_depth_triangle)(int valid, float z0, float z1, float z2);
    /* 42 */ void (*hd_texture_note)(int kind, int a, int b, int c, int d, int e, int f);
    /* 43 */ void (*vram_upload_open)(int open);
    /* 44 */ int (*wide_feedback_rect)(int src_key, int sx, int sy, int dx, int dy, int w, int h, int r, int g,
                                       int b, int raw, int mode);
};

// The software rasteriser's table (name "software").
extern const GpuBackend SW_BACKEND;

// --- The renderer above the machine ---
// UV extent of a textured draw, as HD texture replacement is told of it.
struct HdUvBounds {
    int32_t u_min, v_min, u_max, v_max;
};
struct GteFgSource;

// What the renderer hands over at start-up: its table, the services the GPU
// core asks of it, and HD texture replacement's entry points, which the core
// reports to whatever backend draws. Every slot is filled.
struct GpuBackendEntries {
    // The OpenGL table, or null while no GL context is available.
    const GpuBackend* (*table)(void);
    int (*texture_banks_supported)(void);
    int (*select_texture_bank)(uint32_t bank);
    int (*select_texture_bank_live_clut)(uint32_t bank);
    void (*note_wide_triangle_recovery)(int flag);
    int (*pgxp_render_wanted)(void);
    int (*frame_generation)(void);
    // Frame-generation sources of the next triangle: three keys (0 none), view-space
    // X, Y, Z per vertex, projection distances, then the vertex x and y.
    void (*fg_source)(const uint32_t* keys, const int32_t* view, const int32_t* dist, const int32_t* vx,
                      const int32_t* vy);
    void (*hd_set_vram)(uint16_t* vram);
    int (*hd_active)(void);
    int (*hd_dump_enabled)(void);
    void (*hd_invalidate)(int x, int y, int w, int h);
    void (*hd_begin_upload)(int x, int y, int w, int h);
    void (*hd_track_upload)(int x, int y, int w, int h);
    void (*hd_begin_copy)(int sx, int sy, int dx, int dy, int w, int h);
    void (*hd_end_copy)(void);
    void (*hd_observe_draw)(int texpage, int clut_x, int clut_y, const HdUvBounds* bounds, uint32_t texture_window,
                            int semi);
    // The projective and native-wide redraws: whether the renderer can draw
    // them now, and one triangle of three vertices, each x, y, w, u, v, r, g, b.
    int (*projective_supported)(void);
    int (*draw_projected_triangle)(const double* vertices, int page, int clut_x, int clut_y, int raw, int semi,
                                   int perspective);
    // Nonzero while the post effects want 3D primitives marked: triangles the
    // GTE projected then carry its depths even without precise geometry.
    int (*post_mask_wanted)(void);
};
// Until a renderer registers (or after null), OpenGL is unavailable and every
// service answers "off", as with no GL context. Power-on keeps the record.
void gpu_backend_register(const GpuBackendEntries* entries);

// --- Selection ---
// Software selected, HD-report state cleared, test hooks dropped.
void gr_power_on_reset(void);
// 1 = OpenGL, 2 = Vulkan, anything else software. Unavailable -> software.
void gr_set_backend(int backend);
int gr_backend(void);  // 0 software, 1 OpenGL, 2 Vulkan
void gr_refresh_backend(void);
void gr_init(uint16_t* vram);
// The active table (never null).
const GpuBackend* gr_active_table(void);

// --- Forwarders ---
void gr_set_scale(int scale);
int gr_scale(void);
void gr_set_texture_filter(int mode);
int gr_texture_filter(void);
void gr_set_semi_transparency(int enabled, int mode);
void gr_set_mask_bits(int set_mask, int check_mask);
void gr_set_texture_window(uint32_t word);
void gr_set_color_modulation(int r, int g, int b, int raw_texture);
void gr_set_precise_triangle(int valid, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t x2, int32_t y2);
void gr_set_perspective_triangle(int valid, float w0, float w1, float w2);
void gr_set_dither(int enabled);
void gr_set_depth_triangle(int valid, float z0, float z1, float z2);
void gr_fill_rect(int x, int y, int w, int h, uint16_t colour);
void gr_copy_rect(int src_x, int src_y, int dst_x, int dst_y, int w, int h);
void gr_draw_flat_triangle(int x0, int y0, int x1, int y1, int x2, int y2, uint16_t colour);
void gr_draw_gouraud_triangle(int x0, int y0, uint16_t c0, int x1, int y1, uint16_t c1, int x2, int y2,
                              uint16_t c2);
void gr_draw_textured_triangle(int x0, int y0, int u0, int v0, int x1, int y1, int u1, int v1, int x2, int y2,
                               int u2, int v2, int clut_x, int clut_y, int texpage);
void gr_draw_shaded_textured_triangle(int x0, int y0, int u0, int v0, uint32_t c0, int x1, int y1, int u1,
                                      int v1, uint32_t c1, int x2, int y2, int u2, int v2, uint32_t c2,
                                      int clut_x, int clut_y, int texpage, int raw_texture);
void gr_draw_flat_rect(int x, int y, int w, int h, uint16_t colour);
void gr_draw_textured_rect(int x, int y, int w, int h, int u, int v, int clut_x, int clut_y, int texpage);
void gr_draw_textured_rect_scaled(int x, int y, int w, int h, int u0, int v0, int u1, int v1, int clut_x,
                                  int clut_y, int texpage);
void gr_draw_line(int x0, int y0, int x1, int y1, uint16_t colour);
void gr_draw_shaded_line(int x0, int y0, uint16_t c0, int x1, int y1, uint16_t c1);
int gr_render_display(uint32_t* out, size_t capacity_pixels, int pitch_bytes, int x, int y, int w, int h);
int gr_render_display_hires(uint32_t* out, size_t capacity_pixels, int pitch_bytes, int x, int y, int w, int h);
// Whether a w x h picture written at pitch_bytes fits capacity_pixels.
inline bool gpu_display_fits(size_t capacity_pixels, int pitch_bytes, int w, int h) {
    if (w <= 0 || h <= 0 || pitch_bytes % 4 || pitch_bytes / 4 < w) return false;
    return (uint64_t)(h - 1) * (uint64_t)(pitch_bytes / 4) + (uint64_t)w <= (uint64_t)capacity_pixels;
}
void gr_vram_write(int x, int y, uint16_t pixel);
uint16_t gr_vram_read(int x, int y);
void gr_vram_transfer_in(int x, int y, int w, int h, const uint16_t* src);
void gr_vram_transfer_out(int x, int y, int w, int h, uint16_t* dst);
void gr_vram_upload_begin(int x, int y, int w, int h);
void gr_vram_upload_commit(int x, int y, int w, int h, const uint16_t* src);
void gr_vram_upload_set_open(int open);
void gr_set_draw_area(int x1, int y1, int x2, int y2);
void gr_get_draw_area(int* x1, int* y1, int* x2, int* y2);
void gr_set_draw_offset(int x, int y);
void gr_wide_configure(int width, int margin);
int gr_wide_set_view(int enabled, int shift, int pad_left, int pad_right);
uint16_t* gr_wide_set_target(int key);
int gr_wide_disable_target(void);
int gr_wide_clear(int key, int first_row, int row_count, uint16_t colour);
void gr_wide_clear_margins(int key, int first_row, int row_count, uint16_t colour, int flags);
int gr_render_wide_display(uint32_t* out, int pitch_bytes, int key, int first_row, int row_count);
int gr_wide_dump_full(uint32_t* out, int capacity_pixels, int* out_width, int* out_height, int key);
int gr_wide_feedback_rect(int src_key, int sx, int sy, int dx, int dy, int w, int h, int r, int g, int b, int raw,
                          int mode);
int gr_wide_supported(void);

// --- Vulkan (absent) ---
const GpuBackend* vk_backend_get(void);
int vk_renderer_init_context(void);
int vk_renderer_present_vram(void);
int vk_renderer_present_wide(void);
void vk_renderer_shutdown(void);
void vk_renderer_present_cpu(void);
void vk_renderer_present_blank(void);
void vk_renderer_sync_cpu(void);
void vk_renderer_restage_vram_after_savestate(void);
void vk_renderer_set_present_mode(int mode);
void vk_renderer_set_display_aspect(float aspect);
int vk_perf_json(char* buf, int size);

// Test seam: installs a table as the active one (s_effective unchanged).
void gr_install_backend_for_test(const GpuBackend* table);
}
