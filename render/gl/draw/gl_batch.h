// Draw state and the two primitive batches of the OpenGL renderer: untextured
// primitives collect in the flat batch, textured ones in the textured batch,
// and at most one of them holds primitives at any time.
#pragma once
#include <cstdint>

#include "render/gl/gl_entry.h"

struct GlGeoVertex {
    float x, y;
    float r, g, b;  // 5-bit component x 8 / 255
    float code;     // mask bit + 262144 when dither-eligible + 2 (z + 65536 p)
};
static_assert(sizeof(GlGeoVertex) == 24);

struct GlTexVertex {
    float x, y;
    float u, v;
    float r, g, b, a;  // a: 1.0 or a precise-depth code
    float tpage_x, tpage_y;
    float clut_x, clut_y;
    float depth;  // 0 4-bit, 1 8-bit, 2 15-bit
    float raw;
    float limits[4];  // u-min, v-min, u-max, v-max
    float semi;       // 0 opaque, else mode + 1; + 8 dither-eligible
    float q;
    float twin;
    float hd_source[4];
    float hd_mode;
    float filter;
};
static_assert(sizeof(GlTexVertex) == 108);

constexpr int k_batch_cap = 8190;
constexpr int k_fb_room = 10920;
constexpr int k_fbl_cap = 1365;
constexpr int k_site_slots = 128;
// The flat batch keeps room for its line records after the vertices.
static_assert(k_fb_room >= k_batch_cap + 2 * k_fbl_cap);

// The keys a textured primitive brings to the batch.
struct GlTexKeys {
    uint64_t cls;  // gl_batch_classify
    uint32_t filter;
    int gate;
    int depth;
    int b3d;
    uint32_t bank_tex;
    int bank_live_clut;
    uint32_t hd_tex;
    int twin[4];  // mask x, mask y, offset x, offset y
};

// Textured break reasons, counted in this order.
enum : int {
    k_break_source = 0,
    k_break_semi = 1,
    k_break_mask = 2,
    k_break_filter = 3,
    k_break_gate = 4,
    k_break_window = 5,
    k_break_full = 6,
    k_break_depth = 7,
};

// Flush sites. Each call site has its own code, the same in both tables.
enum : int {
    k_site_fill = 1,
    k_site_copy = 2,
    k_site_draw_area = 3,
    k_site_draw_offset = 4,
    k_site_mask_check = 5,
    k_site_ensure_cpu = 6,
    k_site_peek = 7,
    k_site_read_display = 8,
    k_site_upload = 9,
    k_site_poke = 10,
    k_site_geometry = 11,
    k_site_textured = 12,
    k_site_flat_key = 13,
    k_site_flat_full = 14,
    k_site_line_now = 15,
    k_site_tex_key = 16,
    k_site_tex_alone = 17,
    k_site_accurate = 18,
    k_site_dithering = 19,
    k_site_window_batching = 20,
    k_site_stencil = 21,
    k_site_shutdown = 22,
    k_site_textured_interim = 23,
    k_site_tex_full = 24,
    k_site_init = 25,
    k_site_tex_feedback = 26,
    k_site_texture_lod = 27,
    k_site_depth_clear = 28,
    k_site_wide = 29,
    k_site_depth24_band = 30,
    k_site_rth_start = 31,
    k_site_dynres = 32,
    k_site_render_pass = 33,
};

// The GPU's draw mode as the primitive operations last set it; reset with
// = {} from the power-on list.
struct GlDrawState {
    int semi_enabled = 0, semi_mode = 0;
    int mask_set = 0, mask_check = 0;
    int tex_window_mask_x = 0, tex_window_mask_y = 0, tex_window_offset_x = 0, tex_window_offset_y = 0;
    int dither = 0;                                               // the draw mode's dither bit
    int area_x1 = 0, area_y1 = 0, area_x2 = 1023, area_y2 = 511;  // the drawing area
    int prim_shaded = 0, prim_rect = 0;                           // what the primitive being drawn is
};
extern GlDrawState g_gl_draw;
// Settings of the primitive programs: the setters own them, so a power-on
// keeps them.
struct GlDrawSettings {
    int accurate_blend = 1;
    int dither_mode = 1;
    int texture_lod = 0;
    int anisotropy = 1;
};
extern GlDrawSettings g_gl_draw_settings;

// What the batches hold and what they were keyed on; reset with = {} from
// the power-on list.
struct GlFlatBatch {
    int count = 0, mode = 0, semi = -1, mask = 0, gate = 0, depth = 0, b3d = 0;
};
struct GlTexBatch {
    int count = 0;
    uint64_t semi = 0;
    int mask = 0, gate = 0, depth = 0, b3d = 0;
    uint32_t filter = 0, bank_tex = 0, hd_tex = 0;
    int bank_live_clut = 0;
    int twin[4] = {};
    int filtered = 0;   // holds a filtered or HD-replaced primitive
    float box[4] = {};  // bounding box of its vertices in VRAM pixels
};
struct GlBatchState {
    GlFlatBatch flat;
    int line_count = 0;
    GlTexBatch textured;
};
extern GlBatchState g_gl_batch;
// The batches' vertices. Only the counts in g_gl_batch say what is held, so a
// reset leaves them (and spares clearing most of a megabyte).
struct GlBatchVertices {
    GlGeoVertex flat[k_fb_room];
    GlGeoVertex lines[k_fbl_cap][2];
    int line_at[k_fbl_cap];
    GlTexVertex textured[k_batch_cap];
};
extern GlBatchVertices g_gl_batch_vertices;

void flush_flat_batch_impl(void);
void flush_tex_batch_impl(void);
void flush_line_batch(void);
// Notes the site in both tables and flushes the flat batch, then the
// textured one.
void flush_batches(int site);
void batch_site_note(int table, int site);

// Primitive kinds of gpu_geometry.
enum : int { k_geo_triangles = 0, k_geo_lines = 1 };
// Adds an untextured triangle (count 3) or line (count 2); colours are 15-bit.
// Answers 1 when something was drawn or batched.
int gpu_geometry(int primitive, const float* xs, const float* ys, const uint16_t* colours, int count, int semi);
int bd_prim_gate(const float* xs, int count, int textured);

uint64_t gl_batch_policy_lle(int semi, int mask_check, int bank_batchable);
uint64_t gl_batch_policy_hle(int semi, int mask_check, int bank_batchable);
// Adds one textured triangle with its keys: breaks the batch when a key
// differs (answering the reason counted, else -1), appends, and flushes at
// once a primitive that must be drawn alone.
int tex_batch_add(const GlTexKeys& keys, const GlTexVertex* v);

// Replays the queued draws into the window tiles and wide targets.
void hiw_flush_queue(void);
// A batch's draw into the bound target, exactly as its flush draws it;
// viewport, scissor and placement are the caller's. With `line_at`, `lines`
// line records (two vertices each) follow the n vertices, line_at[i] being
// where record i's quad starts; they are drawn as lines `scale` pixels wide.
void gl_batch_draw_flat(const GlGeoVertex* v, int n, GLenum what, int semi, int mask_set, int mask_check,
                        int depth, int b3d, int lines, const int* line_at = nullptr, int scale = 1);
// b3d: the batch's 3D key for bloom marking; negative marks nothing.
void gl_batch_draw_tex(const GlTexVertex* v, int n, int cls, int mask_set, int mask_check, int depth, GLuint vram,
                       GLuint palette, GLuint hd, int filtered, int b3d = -1);
// Binds the high-resolution target with the full viewport; with `clip` the
// drawing area is the scissor.
void hr_begin(int clip);
// Blend state of a flat flush for a class (-1 opaque, else 0..3).
void gl_apply_blend(int semi);
// Mask-bit stencil of an opaque or flat draw.
void gl_apply_mask_stencil(int mask_set, int mask_check);
// Writes u_accurate and u_dither into both primitive programs.
void accurate_apply_uniforms(void);
void dither_apply_uniforms(void);
void lod_apply_uniforms(void);
// After the programs exist: vertex layouts and the settings' uniforms.
void gl_batch_setup(void);

struct GlBatchDiag {
    uint64_t total;
    uint64_t reason[8];
};

extern "C" {
// Batches, draw state and counters back to power-on.
void gl_batch_power_on_reset(void);
const char* gl_batch_policy_name(void);
uint64_t gl_batch_classify(int semi, int mask_check, int bank_batchable);
int gl_renderer_set_texture_window_batching(int on);
int gl_renderer_get_texture_window_batching(void);
void gl_renderer_batch_diag(GlBatchDiag* out);
int gl_renderer_batch_sites(int table, int32_t* codes, uint64_t* counts, int max);
void gl_renderer_set_accurate_blending(int on);
int gl_renderer_accurate_blending(void);
void gl_renderer_set_dithering(int mode);
int gl_renderer_dithering(void);
// Level-of-detail sampling of 3D textured triangles; anisotropy 1..16 caps its taps.
void gl_renderer_set_texture_lod(int on, int anisotropy);
int gl_renderer_texture_lod(void);
int gl_renderer_anisotropy(void);
// Flushes of the flat batch so far (both kinds of flat flush).
uint64_t gl_renderer_flat_flushes(void);
}
