// Frame generation's shared state. The capture, slots and planning belong to
// the render thread; what other threads read (the switches, rates, holds and
// the counters of the diagnostics) is atomic.
#pragma once
#include <atomic>
#include <cstdint>

#include "render/gl/gl_entry.h"

// Control, set from the emulation thread.
extern std::atomic<int> g_fg_on, g_fg_force, g_fg_reproject;
extern std::atomic<double> g_fg_refresh_hz, g_fg_guest_hz;
extern std::atomic<const char*> g_fg_hold_reason;
extern std::atomic<uint64_t> g_fg_hold_until;  // ns
extern std::atomic<double> g_fg_cost_ema_pub;  // seconds
// Presented in-between and held real frames.
extern std::atomic<uint64_t> s_fg_generated, g_fg_real_presents;
// The measured generations: the writer bumps the sequence before and after.
extern std::atomic<uint64_t> g_fg_gen_cost_seq, g_fg_gen_measured, g_fg_gen_cost_ns;
// Moving averages of a real render-thread frame's CPU and GPU time in seconds
// (the executor's frame accounting).
extern double g_fg_real_ema, g_fg_real_gpu_ema;
// Set when the emulation thread took the context during a frame.
extern int g_fg_broken;

// Frame-generation copies of the high-resolution and widescreen surfaces.
extern GLuint g_fg_hr_fbo, g_fg_hr_tex, g_fg_hr_rb, g_fg_w_fbo, g_fg_w_tex, g_fg_w_rb;
extern int g_fg_hr_S, g_fg_w_S, g_fg_w_w;

// Deletes a GL object when there is one (and the entry point), then zeroes the name.
void fg_del_fbo(GLuint* fbo);
void fg_del_tex(GLuint* tex);
void fg_del_rb(GLuint* rb);

// Planning and tick state (render thread) and its counters.
// Set when the pacing clock found a guest frame boundary late.
extern std::atomic<int> g_fg_late;
extern int g_fg_pending, g_fg_pa, g_fg_pb, g_fg_n, g_fg_k;
extern int g_fg_have_last, g_fg_partial;
extern uint64_t g_fg_last_gen_ns;
extern std::atomic<int> g_fg_flip_vb, g_fg_last_n, g_fg_last_slots;
extern std::atomic<uint64_t> g_fg_dups, g_fg_flushed, s_fg_skipped_plan;
extern std::atomic<uint64_t> g_fg_np_brk, s_fg_np_stale, g_fg_np_held, s_fg_np_room;
extern std::atomic<uint64_t> s_fg_rejected, g_fg_ignored_late, g_fg_ignored_bp, g_fg_skip_unplaced;
extern std::atomic<uint64_t> g_fg_end_ahead, s_fg_end_bp, s_fg_end_phase;
extern std::atomic<uint32_t> g_fg_trip_late, g_fg_trip_bp, g_fg_trip_behind;
extern std::atomic<uint32_t> g_fg_src_seen;
extern std::atomic<double> g_fg_gen_cpu_ms, g_fg_gen_gpu_ms, g_fg_last_match_ms;
extern std::atomic<const char*> g_fg_hold_why, s_fg_reject_why;
// Formatted by planning; read by the diagnostics without a lock.
extern char g_fg_noplan_why[96];

// What the diagnostics show of the latest camera fit.
struct FgFitSummary {
    uint32_t prims, views, pairs, inliers;  // pairs and inliers of view 0
    uint32_t place_camera, place_object, place_neighbour, place_unchanged, clamped, guessed;
    int32_t ok;
    float rot_w;     // view 0's rotation quaternion w
    float shift[3];  // view 0's translation
};
extern FgFitSummary g_fg_fit_summary;

// Reprojection statistics and its resources (owned by the reprojection).
extern std::atomic<uint64_t> g_rp_older_frames, g_rp_frames, g_rp_fallback;
extern std::atomic<double> g_rp_pzs_last, g_rp_t_z, g_rp_t_w;
extern std::atomic<uint32_t> g_rp_zn;
void rp_free(void);
