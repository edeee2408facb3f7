// The queue of batch draws that still have to reach the high-resolution
// window tiles or a native-wide target, and its replay.
#pragma once
#include <cstddef>
#include <cstdint>

#include "render/gl/draw/gl_batch.h"

// One queued batch draw.
struct HiwCmd {
    uint8_t kind;  // 1 textured, 2 untextured
    uint8_t cls;   // blend class; bit 7 opaque
    uint8_t mask_set;
    uint8_t mask_check;
    uint32_t vram_tex, pal_tex, hd_tex;  // hd 0: the placeholder
    int32_t ax1, ay1, ax2, ay2;          // drawing area
    uint64_t voff;                       // floats into the vertex store
    uint32_t vcount;
    uint32_t wide_fbo;  // 0: none
    int32_t wide_xoff;
    float stretch;  // negative: mirrored texture edge
    float centre;
    int32_t vx, vy, vw, vh;  // view rectangle, native pixels
    uint8_t depth;           // 0 none, 1 tested, 2 written
    // How the flush drew it.
    uint8_t lines;     // untextured: GL lines rather than triangles
    uint8_t filtered;  // textured: the filtered program
    uint8_t b3d;
    uint8_t wide_only;  // not drawn into the window tiles
    int32_t line_records;
};

extern HiwCmd* g_hq;
extern int g_hq_n;
extern float* g_hq_v;
extern size_t g_hq_vn;

constexpr int k_hq_tex_floats = 27;
constexpr int k_hq_geo_floats = 6;

// Appends a command with a copy of the vertices, the mask check and the
// drawing area; null when the queue cannot grow.
HiwCmd* hiw_enqueue(int kind, const float* v, int count, int floats_per_vertex, int depth);
// Backdrop stretch of a batch with `gate` in the current wide surface: false
// (factor 1, centre 0) when it is not stretched.
bool wide_stretch_for(int gate, float* factor, float* centre);
// The wide fields of a command from the current wide target and view.
void hiw_wide_set(HiwCmd* c, int gate);
// Wide-target commands, then the default placement back; empties the queue.
void hiw_flush_tail(void);
// Clears a native rectangle in every window tile it overlaps (colour channels
// 0..1, alpha 0, stencil 0).
void hiw_clear_rect(int x, int y, int w, int h, float red, float green, float blue);

// The copy just made into the 1x target (its source still in the copy
// scratch), repeated in every window tile the destination reaches.
void hiw_copy_rect(int sx, int sy, int dx, int dy, int w, int h);

// The batch flushes hand their draws here after drawing into the
// high-resolution target.
// A batch reaches the window tiles its drawing area overlaps and the current
// wide surface (not when the surface's 4:3 part comes from the target anyway
// and the batch lies inside it); it is queued, or with PSX_GL_WIDE_QUEUE "0"
// a batch for the wide surface alone is drawn there at once. With `line_at`,
// `lines` line records follow the n vertices (see gl_batch_draw_flat).
void hiw_queue_flat(const GlGeoVertex* v, int n, GLenum what, int semi, int mask_set, int depth, int b3d, int lines,
                    const int* line_at, int gate);
// Untextured triangles for the current wide target alone.
void hiw_queue_wide_flat(const GlGeoVertex* v, int n, int semi, int mask_set);
void hiw_queue_tex(const GlTexVertex* v, int n, int cls, int mask_set, int depth, GLuint vram, GLuint palette,
                   GLuint hd, int filtered, int gate);

// Placement of the primitive programs: pixel-centre shift, x offset and half
// width, and the backdrop stretch.
void hiw_place_programs(float shift, float xoff, float xhalf);
void hiw_stretch_programs(float factor, float centre);
// The full-VRAM placement back.
void hiw_place_default(void);

// Backdrop stretches applied since the presentation last read the count.
extern uint64_t g_bdg_applied;

// Queued draws and the copy scratch's size forgotten with the context.
void gl_replay_forget(void);

extern "C" {
// The queue emptied (its memory stays); the stretch count back to 0.
void gl_replay_power_on_reset(void);
}
