// The two dynamic-resolution controllers: pure code over samples and the
// caller's clock (seconds). The frame-load controller (dynres_*) judges the
// emulation thread's work per guest frame; the render-cost controller
// (dynrt_*) judges the render thread's GPU time and the ring's back-pressure.
// Both return the level (integer scale, floor..ceiling) to use.
#pragma once
#include <cstdint>

constexpr int kDynMaxLevel = 32;

struct DynresParams {
    double window_s;
    double late_factor;
    double gap_factor;
    double gap_hold_s;
    double busy_load;
    int32_t busy_late;
    double busy_load_two;
    double down_target_load;
    double down_interval_s;
    int32_t down_soon_late;
    double effect_share;
    double undo_delay_s;
    double down_block_first_s;
    double down_block_max_s;
    double down_block_reset_s;
    double headroom_load;
    double headroom_s;
    double up_after_up_s;
    double up_after_down_s;
    double relapse_s;
    double up_block_first_s;
    double up_block_max_s;
    double level_forget_s;
    double share_start;
    double share_rate;
    double spare_s;
};

struct DynrtParams {
    double window_s;
    double budget_margin;
    int32_t over_windows;
    double immediate_load;
    double queue_full_share;
    double behind_share;
    double slow_guest_factor;
    double guest_bound_share;
    double headroom_load;
    double headroom_s;
    double up_after_step_s;
    double effect_share;
    double down_block_first_s;
    double down_block_max_s;
    double down_block_reset_s;
    double strike_expire_s;
    double relapse_s;
    double up_block_first_s;
    double up_block_max_s;
    double level_forget_s;
    double share_start;
    double share_rate;
    double gap_factor;
    double gap_hold_s;
    double thin_share;
    double descent_arm_s;
    double descent_load;
    double late_factor;  // a VBlank is late when its interval exceeds this times the period
    int32_t late_run;    // late VBlanks in a row that close an over-budget window early
};

// What both controllers keep besides their parameters.
struct DynCtlCore {
    int32_t floor, ceiling, level, forced;
    double share;
    // The open window.
    double w_periods, w_work, w_intervals;
    int32_t w_frames, w_late;
    // The last closed window.
    double load, rate;
    int32_t late;
    double prev_load;  // < 0: forgotten
    double hold_until;
    double headroom;
    int32_t armed;
    double t_up, t_down, t_step;
    int32_t last_up;
    double lvl_enter[kDynMaxLevel + 1];
    double lvl_block_until[kDynMaxLevel + 1];
    double lvl_block_len[kDynMaxLevel + 1];
    double down_until, down_len, down_last;
    // The step under evaluation.
    int32_t ev_on, ev_from, ev_to, ev_windows, ev_down;
    double ev_load, ev_pred, ev_wait;
    uint64_t downs, ups, undos, relapses, windows, held_windows;
    const char* reason;  // a static text
    double reason_t;
    // The interval the recent samples had (0 before the first), which a gap
    // must stand out from, and the late samples in a row.
    double typical_interval;
    int32_t late_run;
};

struct DynresState {
    DynresParams p;
    DynCtlCore c;
    int32_t undo_on, undo_level;
    double undo_t;
    double step_cost;  // running estimate of a level step, seconds
};

struct DynrtState {
    DynrtParams p;
    DynCtlCore c;
    // The open window's render-thread items.
    double w_bp, w_gpu, w_gpu_nofg;
    int32_t w_gpu_frames;
    // The closed window's.
    double wait, load_nofg;
    int32_t guest_bound, over;
    int32_t strike_on, strike_level;
    double strike_t;
    int32_t descent_armed, descent_used;
    double descent_deadline;  // < -1e8: not started
    int32_t over_count;
    uint64_t guest_bound_windows, thin_windows, fast_downs;
};

struct DynresSample {
    double period;
    double interval;
    double work;
    int32_t skip;
};

struct DynrtSample {
    double period;
    double interval;
    int32_t gpu_frames;
    double gpu_s;
    double bp_s;
    int32_t skip;
    double fg_gpu_s;
};

void dynres_default_params(DynresParams* p);
void dynres_init(DynresState* s, const DynresParams* p, int floor, int ceiling, int level);
int dynres_sample(DynresState* s, double now, const DynresSample* sample);
void dynres_hold(DynresState* s, double now, double seconds);
int dynres_force(DynresState* s, int level);
double dynres_up_blocked_s(const DynresState* s, int level, double now);
void dynres_note_step_cost(DynresState* s, double seconds);
double dynres_predict(const DynresState* s, double load, int from, int to);

void dynrt_default_params(DynrtParams* p);
void dynrt_init(DynrtState* s, const DynrtParams* p, int floor, int ceiling, int level);
int dynrt_sample(DynrtState* s, double now, const DynrtSample* sample);
void dynrt_hold(DynrtState* s, double now, double seconds);
int dynrt_force(DynrtState* s, int level);
void dynrt_arm_descent(DynrtState* s);
double dynrt_up_blocked_s(const DynrtState* s, int level, double now);
double dynrt_predict(const DynrtState* s, double load, int from, int to);
int dynrt_descent_target(const DynrtState* s, double load, int level);
