// Temporal blending of consecutive guest frames: each new guest picture is
// captured into a texture and, until the next one arrives, the window shows
// mixes of the previous and the newest capture at evenly spaced fractions,
// paced to the host rate. Runs on the thread that owns the GL context.
#pragma once
#include <cstdint>

#include "render/gl/gl_entry.h"
#include "render/gl/gl_host.h"

// Blend modes of gl_renderer_set_interpolation.
enum : int { INTERP_MODE_LINEAR = 0, INTERP_MODE_ADAPTIVE = 1, INTERP_MODE_HOLD = 2 };

// What blending was configured with, its captures and its pacing; reset with
// = {} from the power-on list. The framebuffer the captures are scaled through
// belongs to the context (g_gl_surfaces.interp_fbo).
struct GlInterpState {
    int enabled = 0;
    double host_hz = 0.0, target_hz = 0.0, source_hz = 0.0;
    int blend_mode = 0;  // INTERP_MODE_ADAPTIVE or linear
    int hold = 0;        // in-between frames come from render passes, not blends
    int suspended = 0;
    int follow_flips = 0;  // 1: one interval per guest frame flip; else one per VBlank
    int diag = 0;          // PSX_GL_INTERP_DIAG: the cadence line every 5 seconds
    int xr_gated = 0;      // an XR session took the picture
    // The captures: how many are held (0-2), which texture holds the newest
    // and the one before, their size and what they were taken from.
    int frames_held = 0, newest = 0, previous = 0;
    int capture_w = 0, capture_h = 0, source_w = 0, source_h = 0;
    int capture_path = -1;  // the caller's source path of the captures; -1 none
    int force_4_3 = 0, capture_linear = 0;
    int capture_scale = 1;                  // texels per picture pixel when they were taken
    int origin_x = -1, origin_y = -1;       // display origin of the newest flip
    // Laid out as the present's own surface (ext_w x ext_h picture pixels,
    // the picture at src_x, src_y), so that a blend of two equal pictures
    // samples exactly as the plain present does; ext_w 0: picture-sized.
    float ext_w = 0.0f, ext_h = 0.0f;
    int src_x = 0, src_y = 0;
    double phase_lo = 0.0, phase_hi = 1.0;  // the span of the interval the blends cover
    FrameInterpolationSchedule schedule = {};
    FrameFlipTracker flips = {0, 1, 0};
    // What the render-pass planner reads and clears: intervals, present and
    // idle time since its last plan, and the present cost it smooths.
    uint64_t intervals_since_plan = 0, present_ticks = 0, idle_ticks = 0;
    double present_cost_ema = 0.0;
    // The cadence line's previous reading.
    uint64_t diag_last_ticks = 0, diag_last_captures = 0, diag_last_swaps = 0;
};
extern GlInterpState g_gl_interp;
struct GlInterpStats {
    uint64_t captures = 0;    // guest pictures captured
    uint64_t duplicates = 0;  // pictures skipped as no new flip
    uint64_t swaps = 0;       // presents of blended frames
};
extern GlInterpStats g_gl_interp_stats;

extern "C" {
// Configures blending; prints its line and returns the line's length.
int gl_renderer_set_interpolation(int enabled, double host_hz, double target_hz, double source_hz, int mode);
// 1 change-adaptive, 2 hold, else linear; 1 when hold.
int gl_renderer_set_interpolation_blend(int mode);
// Recorded (opcode 30) when the caller records for the render thread.
void gl_renderer_set_interpolation_suspended(int flag);
// 1 follows guest frame flips, anything else each VBlank.
void gl_renderer_set_interpolation_source(int source);
int gl_renderer_interpolation_enabled(void);
// 1 while blending paces presentation: the host pacer must not pace as well.
int gl_renderer_interpolation_owns_cadence(void);
uint64_t gl_renderer_perf_frequency(void);
// The counter and frequency blending and the pass generations time with.
uint64_t gl_interp_counter(void);
uint64_t gl_interp_frequency(void);

// 1 when blending took the frame (captured, or a duplicate under the
// flip-aware source); 0 when the caller presents it itself.
int interp_capture(GLuint fbo, int sx, int sy, int sw, int sh, int linear, int force_4_3, int source_path,
                   int origin_x, int origin_y, int dirty);
// The same, for a source surface of ext_w x ext_h picture pixels that the
// plain present would sample: the captures keep its layout.
int interp_capture_laid_out(GLuint fbo, int sx, int sy, int sw, int sh, int linear, int force_4_3, int source_path,
                            int origin_x, int origin_y, int dirty, float ext_w, float ext_h);
// Presents the in-between frames of one guest interval, waiting out their deadlines.
void interp_present_source_interval(void);
// One blended frame; 1 when presented.
int interp_present_pair(GLuint prev_tex, GLuint cur_tex, float fraction, int mode);
// No capture, no schedule, no generation: the next frame starts afresh.
void interp_reset(void);

// Configuration, counters, captures and the post-effect notes back to power-on.
void gl_interp_power_on_reset(void);
// The counter and sleep the interval waits with; null restores the host's.
void gl_interp_set_clock_for_test(uint64_t (*counter)(void), uint64_t (*frequency)(void),
                                  void (*sleep_micros)(uint32_t));
}
// The capture textures and the scaling framebuffer went with the context.
void gl_interp_forget(void);
