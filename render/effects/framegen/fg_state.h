// Frame generation's state, as one record (`g_fg`, one part per stage) and one
// record of counters (`g_fg_stats`). The capture, slots and planning belong to
// the render thread; what other threads read (the switches, rates, holds and
// the counters of the diagnostics) is atomic.
#pragma once
#include <atomic>
#include <cstdint>

#include "render/effects/framegen/fg_capture.h"
#include "render/effects/framegen/fg_control.h"
#include "render/effects/framegen/fg_fit.h"
#include "render/effects/framegen/fg_pacing.h"
#include "render/gl/gl_entry.h"

// An atomic a record can hold and still be reset with `= {}`: copying one
// stores the other's value, as the resets did field by field.
template <class T>
struct FgAtomic : std::atomic<T> {
    constexpr FgAtomic(T v = T{}) noexcept : std::atomic<T>(v) {}
    FgAtomic(const FgAtomic& o) noexcept : std::atomic<T>(o.load(std::memory_order_relaxed)) {}
    FgAtomic& operator=(const FgAtomic& o) noexcept {
        this->store(o.load(std::memory_order_relaxed));
        return *this;
    }
    using std::atomic<T>::operator=;
};

// What the diagnostics show of the latest camera fit.
struct FgFitSummary {
    uint32_t prims, views, pairs, inliers;  // pairs and inliers of view 0
    uint32_t place_camera, place_object, place_neighbour, place_unchanged, clamped, guessed;
    int32_t ok;
    float rot_w = 1.0f;  // view 0's rotation quaternion w
    float shift[3];      // view 0's translation
};

// Control, set from the emulation thread.
struct FgControl {
    FgAtomic<int> on, force, reproject;
    FgAtomic<double> refresh_hz, guest_hz{k_fg_default_guest_hz};
    FgAtomic<const char*> hold_reason;
    FgAtomic<uint64_t> hold_until;  // ns
    FgAtomic<double> cost_ema_pub;  // seconds
    // Set when the emulation thread took the context during a frame.
    int broken;
};

// Frame-generation copies of the high-resolution and widescreen surfaces. The
// context's: freed with it, not by a reboot.
struct FgSurfaces {
    GLuint hr_fbo, hr_tex, hr_rb, w_fbo, w_tex, w_rb;
    int hr_S, w_S, w_w;
};

// Planning at a present record (render thread) and what the diagnostics read of it.
struct FgPlanState {
    // Set when the pacing clock found a guest frame boundary late.
    FgAtomic<int> late;
    int pending, pa = -1, pb = -1, n, k;
    int have_last, partial;
    uint64_t last_gen_ns;
    FgAtomic<int> flip_vb{1}, last_n, last_slots;
    FgAtomic<const char*> hold_why, reject_why;
    // Formatted by planning; read by the diagnostics without a lock.
    char noplan_why[96];
    FgFitSummary fit_summary;
    // The back-pressure wait total (ns) at the latest plan.
    uint64_t bp_ns_seen;
};

// The tick's share: planning's choices it follows and the GPU timing of
// generated frames.
struct FgTickState {
    // Set while drawing into the frame-generation surfaces.
    int drawing;
    uint64_t t0, flip_ns, step_ns, due;
    uint64_t bp_seen;
    int src_older;
    // Copy of the present record that began the plan (overlays of the held frame).
    uint8_t* real_p;
    uint32_t real_cap;
    // Four timer queries, qok -1 while their availability is unknown.
    GLuint q[4];
    int qok = -1;
    uint32_t qh, qt;
    uint64_t q_cpu[4];
    // Last-scene copies for reprojection: the slot index each holds (-1 free).
    int rp_ls_li[2] = {-1, -1};
};

// The capture: four frame slots, the display-buffer table, the raw triangle
// records and the held source words.
struct FgCaptureState {
    FgFrameSlot slot[k_fg_slots];
    int cur = 2, newer = 1, older = 0;
    int32_t buf[k_fg_buffers][4];
    int nbuf, cur_buf = -1;
    FgRawPrim* raw;
    int nraw, rawcap;
    // The latest source record (record 38's payload) and the held precise
    // positions (16.16) and depths of the next triangle.
    int32_t src[21];
    int src_valid, pc_valid, dz_valid;
    int32_t pc[6];
    float dz[3];
    int vblanks, last_dx, last_dy;
};

// The redraw at an instant.
struct FgReplayState {
    // 1 while only the independently moving objects and the moving parts are
    // redrawn over a reprojection.
    int movers_only;
    // Set while the image being composed came from a reprojection this tick.
    int reprojected_now;
    // Screen positions per primitive (three each, relative to the display); a
    // NaN x is a primitive not drawn.
    float *px, *py;
    uint32_t pos_cap;
    // px/py were set by the last replay (a placement or the movers' lerp).
    int placed;
    // Per-view margins (left, top, right, bottom) the placement leaves.
    float margin[16];
};

// The latest fit and its placements; verts holds verts_cap entries.
struct FgFitState {
    FgFitResult result;
    FgVertexPlacement* verts;
    uint32_t verts_cap;
};

// The render thread's pacing instances, set up on first use.
struct FgPacingState {
    FgBreaker brk;
    FgCostEstimator cost;
    FgCeiling ceil;
    FgPaceClock pace;
    int brk_init;  // method + 1 the breaker was set up for; 0 none
    bool cost_init, ceil_init;
};

// The depth reprojection's buffers and GL objects (owned by the reprojection,
// which frees them).
struct FgReprojectState {
    // The triangle list (in half guest pixels) shared by both depth images.
    float* v;
    uint32_t vcap;  // floats
    // Moving-part flags (one per primitive), their count and room.
    uint8_t* moving;
    uint32_t moving_n, moving_cap;
    // Last-scene copies.
    GLuint ls_fbo[2], ls_tex[2];
    int ls_S[2], ls_w[2], ls_h[2], ls_new;
    // The two depth images and their programs.
    GLuint zfbo, ztex, zrb, zfbo2, ztex2, zrb2;
    int zw, zh, zw2, zh2;
    uint32_t key, key2;
    GLuint zprog, vbo, vao;
    GLint zu_size = -1;
};

// What the swap keeps for frame generation (render/gl/present/gl_swap.cpp,
// which resets it).
struct FgSwapState {
    double cost_ema;  // seconds a swap takes, moving average
    // Frame generation asks for the real frame / is presenting a generated one.
    int capture_real, presenting, real_kept;
    uint64_t flips;
};

// The real-frame surface the swap copies into. The context's: freed when
// frame generation goes off.
struct FgRealSurface {
    GLuint fbo, tex;
    int w, h;
};

// Moving averages of a real render-thread frame's CPU and GPU time in seconds
// (the executor's frame accounting, which resets them).
struct FgRealCost {
    double cpu_ema, gpu_ema;
};

struct FgState {
    FgControl ctl;
    FgSurfaces surf;
    FgPlanState plan;
    FgTickState tick;
    FgCaptureState capture;
    FgReplayState replay;
    FgFitState fit;
    FgPacingState pacing;
    FgReprojectState rp;
    FgSwapState swap;
    FgRealSurface real;
    FgRealCost real_cost;
};
extern FgState g_fg;

// Counters of the diagnostics, back to zero at power-on.
struct FgStats {
    // Presented in-between and held real frames.
    FgAtomic<uint64_t> generated, real_presents;
    // The measured generations: the writer bumps the sequence before and after.
    FgAtomic<uint64_t> gen_cost_seq, gen_measured, gen_cost_ns;
    FgAtomic<uint64_t> dups, flushed, skipped_plan;
    FgAtomic<uint64_t> np_brk, np_stale, np_held, np_room;
    FgAtomic<uint64_t> rejected, ignored_late, ignored_bp, skip_unplaced;
    // In-between frames drawn but not shown, since they were a real frame
    // again, by why: the fit placed no vertex (its views had too few pairs),
    // no positions could be held, the fit was refused, nothing moved.
    FgAtomic<uint64_t> repeated, repeat_few_pairs, repeat_no_room, repeat_refused, repeat_still;
    FgAtomic<const char*> repeat_why;
    FgAtomic<uint64_t> end_ahead, end_bp, end_phase;
    FgAtomic<uint32_t> trip_late, trip_bp, trip_behind;
    FgAtomic<uint32_t> src_seen;
    FgAtomic<double> gen_cpu_ms, gen_gpu_ms, last_match_ms;
    // The reprojection's.
    FgAtomic<uint64_t> rp_older_frames, rp_frames, rp_fallback;
    FgAtomic<double> rp_pzs_last, rp_t_z, rp_t_w;
    FgAtomic<uint32_t> rp_zn;
};
extern FgStats g_fg_stats;


// Deletes a GL object when there is one (and the entry point), then zeroes the name.
void fg_del_fbo(GLuint* fbo);
void fg_del_tex(GLuint* tex);
void fg_del_rb(GLuint* rb);

void rp_free(void);
