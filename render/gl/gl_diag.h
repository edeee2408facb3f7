// Read-mostly records of what the OpenGL renderer does: the coherence and
// present rings, upload timing, present probe counters, the full VRAM
// comparison, scene primitive counts, the scale report, widescreen ablation,
// wide-triangle recoveries and the presentation's time ledger.
#pragma once
#include <cstdint>

#include "render/gl/draw/gl_coherence.h"
#include "render/gl/draw/gl_surfaces.h"

// One present; 36 bytes.
struct GlPresentEvent {
    uint32_t frame;
    uint32_t time_ms;
    uint8_t path;  // 0 vram, 1 wide, 2 cpu, 3 blank, 4 interp, 5 stereo
    uint8_t r, g, b;
    uint16_t gl_error;
    uint16_t src_x, src_y, src_w, src_h;
    uint16_t dst_x, dst_y, dst_w, dst_h;
    uint8_t src_r, src_g, src_b;
    uint8_t src_valid;
    uint16_t spare;
};
static_assert(sizeof(GlPresentEvent) == 36);

constexpr uint32_t k_gl_pres_ring_entries = 4096;

// Upload flushes, rectangles, pixels, then conversion, upload and drawing
// time in performance-counter ticks.
struct GlUploadDiag {
    uint64_t flushes;
    uint64_t rects;
    uint64_t pixels;
    uint64_t convert_ticks;
    uint64_t upload_ticks;
    uint64_t draw_ticks;
};

struct GlScaleInfo {
    int32_t requested_scale;
    int32_t effective_scale;
    int32_t gl_max_scale;
    int32_t gl_max_dim;
    int32_t gl_clamp_reason;
    int32_t gl_alloc_retries;
    int32_t gl_budget_mib;
    int32_t fbo_w, fbo_h;
    int32_t window_w, window_h;
    int32_t hr_scale;
    int32_t windowed;
    int32_t hires_window_x;
    int32_t hires_window_w;
    int32_t hires_fbo_w;
    int32_t hires_fbo_h;
    int32_t hires_window_grows;
    int32_t hires_window_tiles;
    int32_t hires_window_mib;
    int32_t alloc_scale;
};
static_assert(sizeof(GlScaleInfo) == 21 * 4);

// Kept by the presentation while dynamic resolution is on.
struct GlHostLedger {
    uint64_t pace_wait_ticks;
    uint64_t pass_ticks;
    uint64_t blend_ticks;
    uint64_t swap_ticks;
    uint64_t blends;
    uint64_t swaps;
};

// The frame-performance record of one frame class (frame count, then the
// averages and maxima in milliseconds); empty in this build.
struct GlPerfAggregate {
    double v[18];
};
static_assert(sizeof(GlPerfAggregate) == 144);

// Kept here, counted elsewhere.
extern GlUploadDiag g_rt_up_diag;
extern uint64_t g_scene_prims;
extern uint64_t g_scene_prims_tex;
extern int g_ws_ablate;
extern uint64_t g_wide_triangle_recovery_count;
extern unsigned g_scale_clamp_reason;
extern uint64_t g_gl_budget_mib;

// Owned by the presentation.
extern GlHostLedger g_dyn_ledger;

// PSX_RUNTIME_PERF_DIAG, read once.
bool gl_upload_diag_on(void);

// Largest usable scale for a dimension limit (0 or less: unknown) and a
// memory budget in bytes (0: none).
int gl_max_scale(int limit, uint64_t budget_bytes);

extern "C" {
// The present ring, written by the presentation: presents ever recorded
// (read with acquire ordering) and the slot of present `index`, null before
// the ring exists.
uint64_t pres_ring_total(void);
const GlPresentEvent* pres_ring_slot(uint64_t index);
// Host performance counter.
uint64_t gl_renderer_perf_ticks(void);
// A native-wide target is current.
int gl_wide_target_current(void);

uint64_t gl_renderer_pres_total(void);
int gl_renderer_pres_get(uint64_t index, GlPresentEvent* out);
void gl_renderer_runtime_diag(GlUploadDiag* out);
void gl_renderer_present_probe_reset(void);
void gl_renderer_present_probe_take(uint64_t* skipped, uint64_t* swaps, uint64_t* dirty_marks, int* force);
// Answers the samples taken + 1, or 0 without a pipeline.
int gl_renderer_vram_diff(uint32_t* count, int* box, int* positions, uint16_t* values);
void gl_renderer_diag(int* gpu_dirty, int* uploads, int* pack);
uint64_t gl_renderer_perf_prim_split(double* textured_fraction);
void gl_renderer_scene_prim_counts(uint64_t* total, uint64_t* textured);
int gl_renderer_perf_aggregate(int ignored, GlPerfAggregate* out);
int gl_renderer_set_ws_ablate(unsigned mode);
int gl_renderer_get_ws_ablate(void);
int gl_renderer_scale_info(GlScaleInfo* out);
void gl_renderer_note_wide_triangle_recovery(int flag);
uint64_t gl_renderer_wide_triangle_recovery_count(void);
void gl_renderer_host_ledger(GlHostLedger* out);

// Counters and the ablation mode back to power-on; the rings keep counting.
void gl_diag_power_on_reset(void);
}
