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

extern int g_interp_enabled;
extern double g_interp_host_hz, g_interp_target_hz, g_interp_source_hz;
extern int g_interp_blend_mode, g_interp_hold, g_interp_suspended, g_interp_source, g_interp_diag;
extern int g_interp_xr_gated;
extern GLuint g_interp_fbo;
extern int g_interp_valid, g_interp_cur, g_interp_prev;
extern int g_interp_w, g_interp_h, g_interp_src_w, g_interp_src_h, g_interp_source_path;
extern int g_interp_force_4_3, g_interp_linear, g_interp_origin_x, g_interp_origin_y;
extern double g_interp_phase_lo, g_interp_phase_hi;
extern FrameInterpolationSchedule g_interp_schedule;
extern FrameFlipTracker g_interp_flip;
extern uint64_t g_interp_captures, g_interp_duplicates, g_interp_swaps, g_intervals_since_plan;
extern uint64_t g_present_ticks_accum, g_idle_ticks_accum;
extern double g_present_cost_ema;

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
