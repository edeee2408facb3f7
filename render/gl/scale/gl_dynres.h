// Dynamic resolution on the GL side: level steps of the internal scale that
// keep the picture on screen, live scale changes, and their statistics.
#pragma once
#include <cstdint>

struct GlDynresStats {
    int32_t level;    // the reader's copy: live values in these three
    int32_t ceiling;
    int32_t pending;
    uint64_t steps;
    uint64_t deferred;  // a render pass was active
    uint64_t refused;
    uint32_t last_from;
    int32_t last_to;
    double last_ms;
    double drain_ms;
    double prep_ms;  // 1x copy, kept rectangles, allocation and reseed
    double rects_ms;
    double wide_ms;  // wide surfaces and the rest
    int32_t rects;
    uint64_t hr_reallocs;
    uint64_t wide_reallocs;
};

// The render-thread step record (RT_OP_DYNRES_STEP) payload.
constexpr uint32_t k_dyn_step_bytes = 24;

// The renderer's dynamic-resolution state (the thread that holds the
// context), back to power-on with `= {}`.
struct GlDynresState {
    int on;       // the controller steps the scale
    int pending;  // a level waiting for the thread that may apply it
    // Display values a recorded step carries for the render thread: disabled,
    // x, y, width, height; valid only while the executor applies that step.
    int rth_disp[5];
    int rth_disp_valid;
    uint64_t last_swap_ticks;
    int scratch_refused;  // the copy/stencil scratch could not be had (noted once)
};
extern GlDynresState g_gl_dynres;
// The scale the dynamic-resolution surfaces are allocated for (0: none yet);
// the scale in force may step below it without a new allocation.
extern int g_alloc_scale;

// A level step; 1 when the scale is the level afterwards.
int dyn_apply(int level);
// 1 when recorded for the render thread (or already), 0 when the caller
// applies the step itself.
int dyn_record_step(int level);

// Renderer-side steps. The rows each wide surface holds drawing in (what a
// rescale copies), cleared with the surfaces rather than at power-on.
extern int g_dyn_wide_y0[4], g_dyn_wide_y1[4];
// Programs and the 1x copy; 1 on success.
int dyn_resources(void);
// Redraws VRAM rectangle (x, y, w, h) into dst_fbo at new_scale from a source
// holding it at old_scale with its top-left texel at (src_x, src_y).
void dyn_rescale_rect(uint32_t src_tex, int src_x, int src_y, int old_scale, uint32_t dst_fbo, int x, int y, int w,
                      int h, int new_scale);
// A present's last step: a pending level is applied on the thread that may.
void dyn_after_present(void);
// A wide present showed lines y0..y1-1 of the slot.
void dyn_note_wide_lines(int slot, int y0, int y1);
// A swap took `ticks` counter ticks.
void dyn_note_swap(uint64_t ticks);
// A live scale within the GPU's texture limit and memory budget.
int dyn_live_scale(int scale, int limit, uint64_t budget_bytes);
// At context creation: the ceiling when dynamic resolution is wanted.
void dyn_init_context(void);
// Frees the step resources; forgets them (the context took them along).
void dyn_free(void);
void dyn_forget(void);

extern "C" {
int gl_renderer_set_dynamic_resolution(int on);
int gl_renderer_dynamic_resolution_ceiling(void);
int gl_renderer_request_internal_scale(int level);
int gl_renderer_step_internal_scale_now(int level);
int gl_renderer_internal_scale_live_capable(void);
int gl_renderer_set_internal_scale_live(int scale);
void gl_renderer_dynres_stats(GlDynresStats* out);
// Counters and switches back to power-on; GL objects stay with the context.
void gl_dynres_power_on_reset(void);
}
