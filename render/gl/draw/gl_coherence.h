// Coherence between the processor copy of VRAM and the GL copy: queued
// uploads, packing, read-back, present-dirty tiles and the event ring.
#pragma once
#include <cstddef>
#include <cstdint>

struct GlRect {
    int32_t x1, y1, x2, y2;  // inclusive VRAM coordinates
    int32_t valid;
};

// One coherence event; 16 bytes.
struct GlCoherenceEvent {
    uint32_t frame;
    uint8_t kind;
    uint8_t spare0;
    uint16_t x1, y1, x2, y2;
    uint16_t spare1;
};
static_assert(sizeof(GlCoherenceEvent) == 16);

// Event kinds.
enum : uint8_t {
    k_coh_flush = 1,
    k_coh_fill = 2,
    k_coh_copy_src = 3,
    k_coh_copy = 4,
    k_coh_draw = 5,
    k_coh_pack = 6,
    k_coh_ensure = 7,
    k_coh_present = 8,
    k_coh_upload = 9,
    k_coh_peek = 10,
    k_coh_diff = 11,
};

constexpr int k_gl_max_up_rects = 16;
constexpr uint32_t k_gl_coh_ring_entries = 65536;

// Which copy of VRAM holds what: the processor's and the GPU's, the
// rectangles each side still owes the other and who has the say.
struct GlCoherenceState {
    uint16_t* bound_vram = nullptr;  // the guest VRAM the renderer reads (the GPU core's, or the render thread's copy)
    GlRect up_rects[k_gl_max_up_rects] = {};  // uploads the GPU copy still needs
    int up_nrects = 0;
    GlRect pack_dirty = {};
    GlRect cpu_dirty = {};
    int gpu_dirty = 0;
    GlRect stencil_stale = {};
    uint64_t present_dirty[32] = {};
    uint64_t probe_dirty_marks = 0;
    int cpu_auth_dual = 0;
    int hd_native_authority = 0;
    int depth24_skip_up = 0;
    GlRect d24_skip_fb = {};
    int present_d24 = 0;
};
extern GlCoherenceState g_gl_coherence;

// Entry `index` of a ring of `entries` that has taken `total` writes is still
// there: written and not yet overwritten.
inline bool gl_ring_holds(uint64_t index, uint64_t total, uint64_t entries) {
    return index < total && total - index <= entries;
}

// Every coherence event of every kind goes through here.
void gl_coh_log(uint8_t kind, int x1, int y1, int x2, int y2);
void rect_add(GlRect* r, int x1, int y1, int x2, int y2);
void up_add(int x1, int y1, int x2, int y2);
void up_add_transfer(int x, int y, int w, int h);
void flush_cpu_upload(void);
void pack_flush(void);
void flush_pack_if_sampling_rect(int tx, int ty, int depth, int clut_x, int clut_y, const int* uv_bounds);
// Vertices are {x, y} pairs; kind 2 is a line (two vertices).
void mark_prim_dirty(const int* v0, const int* v1, int kind, const int* v2);
void ensure_cpu(void);
void present_dirty_rect(int x1, int y1, int x2, int y2, int set);
void depth24_mark_scanout_band(void);
// Before every drawing operation, VRAM transfer and display read.
void depth24_upload_policy(void);
// Reads the packed copy; row_length 0 packs the rows.
void gl_coh_read_raw(int x, int y, int w, int h, uint16_t* out, int row_length);
// The processor copy in use.
const uint16_t* gl_coh_vram(void);

extern "C" {
void gl_renderer_bind_vram(uint16_t* vram);
void gl_renderer_flush_cpu_uploads(void);
int gl_renderer_present_rect_dirty(int x, int y, int w, int h);
int gl_renderer_fbo_peek(int x, int y, int w, int h, uint16_t* out);
int gl_read_display_argb(int x, int y, int w, int h, uint32_t* out, int pitch_bytes, int capacity_pixels, int* out_w,
                         int* out_h);
// The same with rows packed (pitch w x scale x 4).
int gl_renderer_read_display_hires(int x, int y, int w, int h, uint32_t* out, int capacity, int* out_w, int* out_h);
// The peek done later, on the render thread: in record mode the rectangle is
// checked (0 when it would be refused) and recorded with the raw address of
// `out`, which the render thread fills when it reaches the record; otherwise
// the peek is direct. The rule for callers: `out` must outlive the record. It
// is filled at the latest when the ring is drained, and stopping the render
// thread drains it, so stop (or drain) before freeing `out`.
int gl_renderer_fbo_peek_deferred(int x, int y, int w, int h, uint16_t* out);
// The displayed area at the scale in force into a buffer of capacity_pixels,
// read from GL; when GL cannot give it, the processor copy at 1x and 0 above.
// Never the software renderer's own high-resolution surface, which keeps the
// scale it was made at.
int gl_display_argb_in_force(uint32_t* out, size_t capacity_pixels, int pitch_bytes, int x, int y, int w, int h);
// The same with a buffer of pitch_bytes x the picture's rows.
int gl_renderer_capture_display_hires(uint32_t* out, int pitch_bytes, int x, int y, int w, int h);
int gl_renderer_note_present_depth24(int on);
int gl_renderer_set_cpu_auth_dual(int on);
int gl_renderer_cpu_auth_dual(void);
// After a save-state load replaced the processor copy.
int gl_renderer_restage_vram_after_savestate(void);
uint64_t gl_renderer_coh_total(void);
int gl_renderer_coh_get(uint64_t index, GlCoherenceEvent* out);
// Drawing area used to clip noted primitives (inclusive).
void gl_coherence_set_draw_area(int x1, int y1, int x2, int y2);
// The drawing area last set (inclusive).
GlRect gl_coherence_draw_area(void);
// Test hook: every VRAM pixel counts as drawn by GL and not yet read back.
void gl_coherence_mark_all_drawn_for_test(void);
}
