/*
 * Chooses a resolution level between a floor and a ceiling from per-frame timings, with two
 * controllers built on one shared core: one judges frame work, the other measured GPU cost and
 * back-pressure. Samples add up in a window; when it closes, its load is compared with thresholds
 * and the level steps, or a step taken earlier is judged by its effect. Steps that do not help are
 * undone and block further down steps, and climbs that relapse block that level for a doubling
 * time. An init call must come first, and every `now` must come from the same clock, in seconds. A
 * hold or a forced level throws the open window away, so loads from before and after it never mix.
 */
#include "render/gl/scale/gl_dynres_ctl.h"

#include <algorithm>
#include <cstring>

namespace {

// A time far in the past: `now - kNever` exceeds every interval and `now < kNever` is false. Tests
// against `kNever / 2` recognise it as "not set" without an exact comparison.
constexpr double kNever = -1e9;
// Periods are summed in floating point, so a full window can come out a hair short; without the
// slack it would take one more frame to close.
constexpr double kCloseSlack = 1e-9;

int clampi(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }

// Load at `to` from a load measured at `from`: the scaled share follows the
// pixel count, the rest stays.
double predict(const DynCtlCore& c, double load, int from, int to) {
    if (from <= 0 || to <= 0) return load;
    // With share 0.6, a load of 0.8 going from level 2 to 3 gives r = 9/4 = 2.25 and 0.8 * (1.35 +
    // 0.4) = 1.4.
    const double r = double(to) * to / (double(from) * from);
    return load * (r * c.share + 1.0 - c.share);
}

void core_init(DynCtlCore& c, int floor, int ceiling, int level, double share, double up_block_first,
               double down_block_first) {
    // The core must stay plain data for this. Zero already means no forced level, no judgement in
    // progress and no typical interval yet; the lines below set what must start otherwise.
    std::memset(&c, 0, sizeof c);
    // The ceiling is settled first because the floor is clamped to it and the level to both: floor
    // 3 with ceiling 2 ends as 2 and 2.
    c.ceiling = clampi(ceiling, 1, kDynMaxLevel);
    c.floor = clampi(floor, 1, c.ceiling);
    c.level = clampi(level, c.floor, c.ceiling);
    c.share = share;
    // Negative means there is no previous window, so the two-windows-in-a-row busy test cannot
    // pass on the first one.
    c.prev_load = -1.0;
    c.hold_until = kNever;
    c.t_up = c.t_down = c.t_step = kNever;
    // Levels index these arrays directly, so the last entry, kDynMaxLevel, is included.
    for (int i = 0; i <= kDynMaxLevel; ++i) {
        c.lvl_enter[i] = kNever;
        c.lvl_block_until[i] = kNever;
        c.lvl_block_len[i] = up_block_first;
    }
    c.down_until = kNever;
    c.down_len = down_block_first;
    c.down_last = kNever;
    c.reason = "start";
    c.reason_t = kNever;
}

// A stall that stands out from the samples before it, then learns this one.
// A slow machine's steady intervals are load, never gaps: each sample moves
// the typical interval a quarter of the way, by at most the gap factor, so a
// lasting slowdown becomes typical within a few samples and a lone stall
// barely moves it.
bool stands_out(DynCtlCore& c, double interval, double period, double factor) {
    // Before the first sample the expected period stands in for the typical interval.
    const double typical = c.typical_interval > 0.0 ? c.typical_interval : period;
    const bool out = interval > factor * period && interval > factor * typical;
    // Updated after the verdict, so a sample is not compared with itself. With period 16, factor 4
    // and typical 16, an interval of 100 stands out (over 64) and moves typical to 28; a second
    // 100 is below 4 * 28 = 112 and counts as load.
    c.typical_interval = typical + (std::min(interval, factor * typical) - typical) * 0.25;
    return out;
}

// Keeps the pointer, not a copy: `why` must outlive the state, as string literals do.
void set_reason(DynCtlCore& c, double now, const char* why) {
    c.reason = why;
    c.reason_t = now;
}

// Runs both when a window closes and when it is dropped, so a run of late frames never carries
// over into the next window. Headroom, the judgement and the typical interval are left alone.
void clear_sums(DynCtlCore& c) {
    c.w_periods = c.w_work = c.w_intervals = 0.0;
    c.w_frames = c.w_late = 0;
    c.late_run = 0;
}

// A positive level forces it (within floor..ceiling); 0 or less releases.
void force_level(DynCtlCore& c, int level) {
    // No clock reading is passed in, so the reason keeps the time of the one before it. A forced
    // level starts no judgement, and releasing it leaves the level where it is for sampling to go
    // on from.
    if (level > 0) {
        c.forced = clampi(level, c.floor, c.ceiling);
        c.level = c.forced;
        set_reason(c, c.reason_t, "forced");
    } else {
        c.forced = 0;
        set_reason(c, c.reason_t, "force released");
    }
}

// What a hold does to the open window and the judgement in progress.
void drop_window(DynCtlCore& c) {
    if (c.w_frames > 0) ++c.held_windows;
    clear_sums(c);
    // The load from before the step cannot be compared fairly across a break, so the judgement is
    // given up rather than resumed.
    c.ev_on = 0;
    c.headroom = 0.0;
}

void extend_hold(DynCtlCore& c, double now, double seconds) {
    // A hold can only grow: with one running until 10, asking for 1 s at time 8 leaves it at 10.
    c.hold_until = std::max(c.hold_until, now + std::max(seconds, 0.0));
}

double up_blocked(const DynCtlCore& c, int level, double now) {
    // An out-of-range level reads as not blocked instead of indexing past the arrays.
    if (level < 0 || level > kDynMaxLevel) return 0.0;
    return std::max(0.0, c.lvl_block_until[level] - now);
}

bool down_blocked(const DynCtlCore& c, double now) { return now < c.down_until; }

// Blocks down steps; a block long after the last one starts short again.
void block_down(DynCtlCore& c, double now, double first, double longest, double reset_after) {
    // The gap is counted from the start of the previous block. The current length is used before
    // it doubles, so a first length of 10 and a longest of 160 give 10, 20, 40, 80, 160, 160.
    if (now - c.down_last > reset_after) c.down_len = first;
    c.down_until = now + c.down_len;
    c.down_last = now;
    c.down_len = std::min(c.down_len * 2.0, longest);
}

// Leaving a level soon after entering it blocks the way back up.
void note_relapse(DynCtlCore& c, double now, double window, double longest) {
    // Must run before c.level changes, since it judges the level being left. Only a climb writes
    // an entry time, so a level never climbed to still holds kNever and is no relapse.
    const int lv = c.level;
    if (now - c.lvl_enter[lv] < window) {
        c.lvl_block_until[lv] = now + c.lvl_block_len[lv];
        c.lvl_block_len[lv] = std::min(c.lvl_block_len[lv] * 2.0, longest);
        ++c.relapses;
    }
}

void expire_level(DynCtlCore& c, double now, double forget_after, double first_block) {
    const int lv = c.level;
    // A level that lasted this long has proved itself: its next block starts short again. Clearing
    // the entry time makes this happen once per climb and keeps a later departure from counting as
    // a relapse.
    if (c.lvl_enter[lv] > kNever / 2 && now - c.lvl_enter[lv] >= forget_after) {
        c.lvl_block_len[lv] = first_block;
        c.lvl_enter[lv] = kNever;
    }
}

void learn_share(DynCtlCore& c, double load, double rate) {
    // Written as a negated comparison so that NaN is rejected too. Equal levels would make r equal
    // 1 and the division below a division by zero.
    if (!(c.ev_load > 0.05) || c.ev_from == c.ev_to) return;
    const double r = double(c.ev_to) * c.ev_to / (double(c.ev_from) * c.ev_from);
    // Solves predict() for the share. Going from 4 to 3 gives r = 0.5625; a load falling from 0.8
    // to 0.625 gives (0.78125 - 1) / -0.4375 = 0.5. The clamp and the rate keep one odd window
    // from throwing the estimate off.
    double est = (load / c.ev_load - 1.0) / (r - 1.0);
    est = std::clamp(est, 0.1, 0.95);
    c.share += (est - c.share) * rate;
}

// Records what a step should achieve, for the window close to compare with the result. The
// prediction uses the share known at the time of the step, before this step teaches it anything.
void begin_eval(DynCtlCore& c, int from, int to, bool down, double load_before, double wait_before) {
    c.ev_on = 1;
    c.ev_from = from;
    c.ev_to = to;
    c.ev_windows = 0;
    c.ev_down = down ? 1 : 0;
    c.ev_load = load_before;
    c.ev_pred = predict(c, load_before, from, to);
    c.ev_wait = wait_before;
}

// ---- frame-load controller ----

void fl_drop(DynresState* s) {
    drop_window(s->c);
    s->c.armed = 0;
    s->c.prev_load = -1.0;
}

void fl_step_down(DynresState* s, double now, double load, const char* why) {
    DynCtlCore& c = s->c;
    // Takes the highest lower level predicted to reach the target load, or the floor if none does.
    // With share 0.6, target 0.8 and load 1.2 at level 4, level 3 predicts 0.885 and level 2
    // predicts 0.66, so it drops straight to 2.
    int target = c.floor;
    for (int n = c.level - 1; n >= c.floor; --n)
        if (predict(c, load, c.level, n) <= s->p.down_target_load) {
            target = n;
            break;
        }
    // This and begin_eval read c.level as the level being left, so both come before the
    // assignment.
    note_relapse(c, now, s->p.relapse_s, s->p.up_block_max_s);
    begin_eval(c, c.level, target, true, load, 0.0);
    c.level = target;
    c.t_step = c.t_down = now;
    c.last_up = 0;
    c.headroom = 0.0;
    c.armed = 0;
    // The last window's load belongs to the old level and must not count as the first of two busy
    // windows at the new one.
    c.prev_load = -1.0;
    ++c.downs;
    set_reason(c, now, why);
}

void fl_step_up(DynresState* s, double now) {
    DynCtlCore& c = s->c;
    // The caller has checked that the level is below the ceiling; there is no clamp here.
    begin_eval(c, c.level, c.level + 1, false, c.load, 0.0);
    c.level += 1;
    c.lvl_enter[c.level] = now;
    c.t_step = c.t_up = now;
    c.last_up = 1;
    c.headroom = 0.0;
    c.armed = 0;
    c.prev_load = -1.0;
    ++c.ups;
    set_reason(c, now, "headroom");
}

void fl_close(DynresState* s, double now) {
    DynCtlCore& c = s->c;
    const DynresParams& p = s->p;
    const double periods = c.w_periods;
    // Every caller has just added a sample with a positive period, so the divisor is above zero. A
    // load of 1.0 means the work fills the period exactly. The sums are read out before clear_sums
    // wipes them.
    const double load = c.w_work / c.w_periods;
    c.load = load;
    c.rate = c.w_intervals > 0.0 ? c.w_frames / c.w_intervals : 0.0;
    c.late = c.w_late;
    ++c.windows;
    clear_sums(c);
    const double prev = c.prev_load;
    c.prev_load = load;

    if (c.ev_on) {
        // The first window after a step can still hold frames from before it, so the second one is
        // judged. No other step is considered in between.
        if (++c.ev_windows < 2) return;
        c.ev_on = 0;
        const double pred_cut = c.ev_load - c.ev_pred;
        // With load 1.0 before, 0.7 predicted and an effect share of 0.3, the load must fall by at
        // least 0.09; a result of 0.95 counts as no effect.
        if (c.ev_down && pred_cut > 0.0 && c.ev_load - load < p.effect_share * pred_cut) {
            block_down(c, now, p.down_block_first_s, p.down_block_max_s, p.down_block_reset_s);
            // The way back up is only scheduled here. Until undo_t passes, closing windows return
            // early and take no other step.
            s->undo_on = 1;
            s->undo_level = c.ev_from;
            s->undo_t = now + p.undo_delay_s;
            set_reason(c, now, "down step did not lower the load (not resolution-bound)");
        } else {
            learn_share(c, load, p.share_rate);
        }
    }
    if (s->undo_on) {
        if (now < s->undo_t) return;
        s->undo_on = 0;
        const int to = clampi(s->undo_level, c.floor, c.ceiling);
        if (to != c.level) {
            c.level = to;
            ++c.undos;
            set_reason(c, now, "undo");
            // Counts as a climb for timing, so the next step up waits the full interval from here.
            c.t_step = c.t_up = now;
            c.last_up = 1;
            c.headroom = 0.0;
            c.armed = 0;
            c.prev_load = -1.0;
        }
        return;
    }
    expire_level(c, now, p.level_forget_s, p.up_block_first_s);

    // Busy means either a high load with late frames in this window, or a load over the second
    // threshold in this window and the one before.
    const bool busy = (load >= p.busy_load && c.late >= p.busy_late) ||
                      (load > p.busy_load_two && prev > p.busy_load_two);
    if (busy) {
        c.headroom = 0.0;
        c.armed = 0;
        // Enough late frames override the waiting time between down steps, but neither the floor
        // nor a block.
        if (c.level > c.floor && !down_blocked(c, now) &&
            (now - c.t_down >= p.down_interval_s || c.late >= p.down_soon_late))
            fl_step_down(s, now, load, c.late < p.busy_late ? "busy for two windows" : "busy with late frames");
        return;
    }
    if (c.level >= c.ceiling) {
        c.headroom = 0.0;
        c.armed = 0;
        return;
    }
    // Headroom is guest time gathered over consecutive windows without a late frame in which the
    // next level up is predicted to fit; one failing window starts it over. Windows of 0.5 s need
    // six in a row to reach 3 s.
    if (c.late > 0)
        c.headroom = 0.0;
    else if (predict(c, load, c.level, c.level + 1) <= p.headroom_load)
        c.headroom += periods;
    else
        c.headroom = 0.0;
    const double since_up = now - c.t_up;
    const double since_down = now - c.t_down;
    // Arms the climb without taking it; dynres_sample steps up at a frame with enough time to
    // spare.
    if (c.headroom >= p.headroom_s && since_up >= p.up_after_up_s && since_down >= p.up_after_down_s &&
        up_blocked(c, c.level + 1, now) <= 0.0)
        c.armed = 1;
}

// ---- render-cost controller ----

void rt_clear_own_sums(DynrtState* s) {
    s->w_bp = s->w_gpu = s->w_gpu_nofg = 0.0;
    s->w_gpu_frames = 0;
}

void rt_drop(DynrtState* s) {
    drop_window(s->c);
    rt_clear_own_sums(s);
    // The strike and the armed descent are not touched, so they outlast a hold.
    s->over_count = 0;
}

void rt_step(DynrtState* s, double now, int to, double load, const char* why) {
    DynCtlCore& c = s->c;
    const bool down = to < c.level;
    // The relapse check needs the old level and its entry time, so c.level is assigned last and
    // the entry time is cleared only after note_relapse.
    begin_eval(c, c.level, to, down, load, s->wait);
    if (down) {
        note_relapse(c, now, s->p.relapse_s, s->p.up_block_max_s);
        c.lvl_enter[c.level] = kNever;
        c.t_down = now;
        ++c.downs;
    } else {
        c.lvl_enter[to] = now;
        c.t_up = now;
        ++c.ups;
    }
    c.last_up = down ? 0 : 1;
    c.level = to;
    c.t_step = now;
    s->over_count = 0;
    c.headroom = 0.0;
    set_reason(c, now, why);
}

void rt_close(DynrtState* s, double now) {
    DynCtlCore& c = s->c;
    const DynrtParams& p = s->p;
    const double periods = c.w_periods, intervals = c.w_intervals;
    const int vblanks = c.w_frames, gframes = s->w_gpu_frames;
    const double gpu = s->w_gpu, gpu_nofg = s->w_gpu_nofg, bp = s->w_bp;
    clear_sums(c);
    rt_clear_own_sums(s);
    ++c.windows;
    // Too few measured frames for a verdict, and none at all would divide by zero below. With a
    // share of 0.25 and 30 samples, 7 measured frames are too few and 8 are enough. Any judgement
    // in progress is dropped.
    if (gframes <= 0 || gframes < p.thin_share * vblanks) {
        ++s->thin_windows;
        s->over_count = 0;
        c.headroom = 0.0;
        c.ev_on = 0;
        return;
    }
    const double per_vblank = periods / vblanks;
    // Average GPU time per measured frame against the average period: 0.24 s over 30 frames is 8
    // ms, which is a load of 0.5 at a 16 ms period.
    const double load = (gpu / gframes) / per_vblank;
    s->load_nofg = (gpu_nofg / gframes) / per_vblank;
    // The part of real time spent in back-pressure, from the render thread being behind.
    s->wait = intervals > 0.0 ? bp / intervals : 0.0;
    c.load = load;
    c.rate = intervals > 0.0 ? vblanks / intervals : 0.0;
    const double wait = s->wait;

    if (s->descent_armed) {
        // Arming has no clock reading, so the deadline starts running at the first window judged
        // after it.
        if (s->descent_deadline < kNever / 2) s->descent_deadline = now + p.descent_arm_s;
        if (now > s->descent_deadline) s->descent_armed = 0;
    }

    s->guest_bound = 0;
    const double mean_interval = intervals / vblanks;
    if (wait < p.behind_share && mean_interval > p.slow_guest_factor * per_vblank) {
        // Frames are slow while rendering is not behind and fills too little of the interval to
        // explain it, so a lower level would not help. With a mean interval of 20 ms and a share
        // of 0.7, GPU time below 14 ms is guest-bound.
        s->guest_bound = (gpu / gframes) < p.guest_bound_share * mean_interval ? 1 : 0;
        if (s->guest_bound) ++s->guest_bound_windows;
    }

    if (c.ev_on && ++c.ev_windows >= 2) {
        c.ev_on = 0;
        const double pred_cut = c.ev_load - c.ev_pred;
        // A queue that was full before the step and has emptied since proves the step worked, even
        // if the measured cost hardly fell.
        const bool recovered = c.ev_wait >= p.queue_full_share && wait < p.behind_share;
        if (c.ev_down && c.ev_load - load < p.effect_share * pred_cut && !recovered) {
            s->descent_armed = 0;
            // One failed down step is only a strike; a second undoes both. After 4 to 3 and 3 to 2
            // both fail, the larger starting level, 4, is restored.
            if (s->strike_on) {
                block_down(c, now, p.down_block_first_s, p.down_block_max_s, p.down_block_reset_s);
                const int to = clampi(std::max(s->strike_level, c.ev_from), c.floor, c.ceiling);
                s->strike_on = 0;
                if (to != c.level) {
                    c.level = to;
                    c.t_step = now;
                    ++c.undos;
                }
                s->over_count = 0;
                c.headroom = 0.0;
                set_reason(c, now, "two down steps did not lower the cost: undone, down steps blocked");
                return;
            }
            // A first strike does not end the window: the tests below may still take the next down
            // step now.
            s->strike_on = 1;
            s->strike_level = c.ev_from;
            s->strike_t = now;
            set_reason(c, now, "down step removed less than predicted (one strike)");
        } else {
            if (c.ev_down) s->strike_on = 0;
            learn_share(c, load, p.share_rate);
        }
    }
    if (s->strike_on && now - s->strike_t > p.strike_expire_s) s->strike_on = 0;
    expire_level(c, now, p.level_forget_s, p.up_block_first_s);

    const double budget = 1.0 - p.budget_margin;
    // With a margin of 0.05, a load of 0.95 is already over. A guest-bound window is never over,
    // whatever its load.
    s->over = !s->guest_bound && (wait >= p.queue_full_share || load >= budget) ? 1 : 0;
    if (s->over) {
        c.headroom = 0.0;
        ++s->over_count;
        const bool immediate = wait >= p.queue_full_share || load >= p.immediate_load;
        if (c.level <= c.floor) {
            set_reason(c, now, "over budget at the floor");
            return;
        }
        // over_count has already grown, so a lasting overload can step down in the first window
        // after the block ends.
        if (down_blocked(c, now)) return;
        const char* why = nullptr;
        if (immediate)
            why = wait >= p.queue_full_share ? "queue full (render thread behind)" : "render cost over the interval";
        else if (s->over_count >= p.over_windows)
            why = "render cost over budget";
        if (!why) return;
        int to = c.level - 1;
        // While armed, a down step may skip levels; otherwise it goes one at a time. A full queue
        // alone does not allow the jump, because the target is worked out from the load.
        if (s->descent_armed && (load >= p.immediate_load || s->over_count >= p.over_windows)) {
            to = dynrt_descent_target(s, load, c.level);
            if (c.level - to > 1) {
                ++s->fast_downs;
                why = "fast descent (predicted from area)";
            }
        }
        if (s->descent_armed) s->descent_used = 1;
        rt_step(s, now, to, load, why);
        return;
    }
    s->over_count = 0;
    // The first window back within budget ends a descent that has been used, so later overloads
    // step one level at a time until it is armed again.
    if (s->descent_used) s->descent_armed = 0;
    if (s->guest_bound) set_reason(c, now, "guest-bound (no step)");
    if (c.level >= c.ceiling) {
        c.headroom = 0.0;
        return;
    }
    if (wait < p.behind_share && predict(c, load, c.level, c.level + 1) <= p.headroom_load)
        c.headroom += periods;
    else
        c.headroom = 0.0;
    // The wait counts from the last step in either direction, undo included. Unlike the frame-load
    // controller, this one climbs at the window close without waiting for a spare frame.
    if (c.headroom >= p.headroom_s && now - c.t_step >= p.up_after_step_s && up_blocked(c, c.level + 1, now) <= 0.0) {
        s->descent_armed = 0;
        rt_step(s, now, c.level + 1, load, "headroom");
    }
}

void rt_arm(DynrtState* s) {
    // A length of zero or less turns the fast descent off altogether.
    if (s->p.descent_arm_s > 0.0) {
        s->descent_armed = 1;
        s->descent_used = 0;
        s->descent_deadline = kNever;
    }
}

}  // namespace

// The values are matched to fields by position, so adding or moving a field in DynresParams means
// changing this list with it.
void dynres_default_params(DynresParams* p) {
    *p = DynresParams{0.5,  1.1,   4.0,  1.0, 0.9, 2,    0.92, 0.8,  2.0,   6,    0.3,  1.0,  30.0,
                      480., 300.0, 0.75, 3.0, 3.0, 5.0, 10.0, 10.0, 160.0, 60.0, 0.6, 0.3, 0.004};
}

void dynres_init(DynresState* s, const DynresParams* p, int floor, int ceiling, int level) {
    std::memset(s, 0, sizeof *s);
    if (p)
        s->p = *p;
    else
        dynres_default_params(&s->p);
    core_init(s->c, floor, ceiling, level, s->p.share_start, s->p.up_block_first_s, s->p.down_block_first_s);
    s->undo_t = kNever;
}

int dynres_sample(DynresState* s, double now, const DynresSample* sample) {
    DynCtlCore& c = s->c;
    // While a level is forced nothing is learned, not even the typical interval. The negated
    // comparison also turns away a NaN period.
    if (c.forced > 0 || !sample || !(sample->period > 0.0)) return c.level;
    const bool held = now < c.hold_until;
    const double gap = s->p.gap_factor * sample->period;
    // Runs during a hold too, so the typical interval stays current; skipped frames are kept out
    // of it.
    const bool out = !sample->skip && stands_out(c, sample->interval, sample->period, s->p.gap_factor);
    if (sample->skip || held) {
        // dynres_hold has already dropped the window, so a held frame finding it empty has nothing
        // to drop.
        if (!(held && !sample->skip && c.w_frames == 0)) fl_drop(s);
        return c.level;
    }
    // Time outside the work is never load; a long interval among long ones is.
    if (sample->interval - sample->work > gap || out) {
        // With a 16 ms period and factor 4, a 100 ms interval with 20 ms of work leaves 80 ms
        // idle, over 64, and is a gap. With 90 ms of work it is a gap only if it stands out.
        // Either way the frame stays out of the sums.
        dynres_hold(s, now, s->p.gap_hold_s);
        set_reason(c, now, "gap");
        return c.level;
    }
    // Waits for a frame whose own work leaves at least spare_s of its period free. That frame is
    // not added to the window.
    if (c.armed && sample->period - sample->work >= s->p.spare_s && c.level < c.ceiling) {
        fl_step_up(s, now);
        return c.level;
    }
    c.w_periods += sample->period;
    c.w_work += sample->work;
    c.w_intervals += sample->interval;
    ++c.w_frames;
    if (sample->interval > s->p.late_factor * sample->period) {
        ++c.w_late;
        ++c.late_run;
    } else {
        c.late_run = 0;
    }
    // A machine that cannot keep up takes a window's guest time many times
    // over: a run of late frames under a busy load closes it early.
    const bool late_close = c.late_run >= s->p.down_soon_late && c.w_work >= s->p.busy_load * c.w_periods;
    if (c.w_periods >= s->p.window_s - kCloseSlack || late_close) fl_close(s, now);
    return c.level;
}

void dynres_hold(DynresState* s, double now, double seconds) {
    // A pending undo survives a hold and is carried out by a later window close.
    extend_hold(s->c, now, seconds);
    fl_drop(s);
}

int dynres_force(DynresState* s, int level) {
    // Otherwise an undo scheduled earlier would move the level after the force is released.
    if (level > 0) s->undo_on = 0;
    force_level(s->c, level);
    fl_drop(s);
    return s->c.level;
}

double dynres_up_blocked_s(const DynresState* s, int level, double now) { return up_blocked(s->c, level, now); }

void dynres_note_step_cost(DynresState* s, double seconds) {
    // Moves 30% of the way to each new cost, starting from zero: two steps of 10 ms give 3 ms,
    // then 5.1 ms.
    if (seconds > 0.0) s->step_cost += (seconds - s->step_cost) * 0.3;
}

double dynres_predict(const DynresState* s, double load, int from, int to) { return predict(s->c, load, from, to); }

// Matched by position as well, so it must follow the field order of DynrtParams.
void dynrt_default_params(DynrtParams* p) {
    *p = DynrtParams{0.25, 0.15,  2,     1.0,  0.05, 0.01, 1.03, 0.9, 0.7, 3.0, 2.0, 0.3, 20.0, 320.0,
                     300., 2.0,   10.0,  10.0, 160., 60.0, 0.8,  0.3, 4.0, 1.0, 0.5, 6.0, 0.78, 1.1, 6};
}

void dynrt_init(DynrtState* s, const DynrtParams* p, int floor, int ceiling, int level) {
    std::memset(s, 0, sizeof *s);
    if (p)
        s->p = *p;
    else
        dynrt_default_params(&s->p);
    core_init(s->c, floor, ceiling, level, s->p.share_start, s->p.up_block_first_s, s->p.down_block_first_s);
    s->strike_t = kNever;
    s->descent_deadline = kNever;
    rt_arm(s);
}

int dynrt_sample(DynrtState* s, double now, const DynrtSample* sample) {
    DynCtlCore& c = s->c;
    if (c.forced > 0 || !sample || !(sample->period > 0.0)) return c.level;
    // Back-pressure is the render thread's cost, so only the time beyond it
    // can be a stall.
    const double idle = sample->interval - std::max(sample->bp_s, 0.0);
    // An 80 ms interval with 60 ms of back-pressure is judged as 20 ms, so a slow render thread is
    // not taken for a stall.
    const bool out = !sample->skip && stands_out(c, idle, sample->period, s->p.gap_factor);
    if (sample->skip || now < c.hold_until) {
        rt_drop(s);
        return c.level;
    }
    if (out) {
        dynrt_hold(s, now, s->p.gap_hold_s);
        set_reason(c, now, "gap");
        return c.level;
    }
    c.w_periods += sample->period;
    c.w_intervals += sample->interval;
    ++c.w_frames;
    // Samples without a GPU measurement still count as frames; rt_close uses the ratio of the two
    // to spot thin windows.
    if (sample->gpu_frames > 0 && sample->gpu_s >= 0.0) {
        s->w_gpu_frames += sample->gpu_frames;
        s->w_gpu += sample->gpu_s;
        // Clamped so that the remainder added below cannot go negative.
        const double fg = std::clamp(sample->fg_gpu_s, 0.0, sample->gpu_s);
        s->w_gpu_nofg += sample->gpu_s - fg;
    }
    if (sample->bp_s > 0.0) s->w_bp += sample->bp_s;
    c.late_run = sample->interval > s->p.late_factor * sample->period ? c.late_run + 1 : 0;
    const double per_vblank = c.w_periods / c.w_frames;
    const bool over = s->w_gpu_frames > 0 && (s->w_gpu / s->w_gpu_frames) >= (1.0 - s->p.budget_margin) * per_vblank;
    // A run of late frames closes the window early only when GPU cost is over budget as well, so
    // late frames with another cause wait for the full window.
    if (c.w_periods >= s->p.window_s - kCloseSlack || (c.late_run >= s->p.late_run && over)) rt_close(s, now);
    return c.level;
}

void dynrt_hold(DynrtState* s, double now, double seconds) {
    extend_hold(s->c, now, seconds);
    rt_drop(s);
}

int dynrt_force(DynrtState* s, int level) {
    force_level(s->c, level);
    rt_drop(s);
    return s->c.level;
}

void dynrt_arm_descent(DynrtState* s) { rt_arm(s); }

double dynrt_up_blocked_s(const DynrtState* s, int level, double now) { return up_blocked(s->c, level, now); }

double dynrt_predict(const DynrtState* s, double load, int from, int to) { return predict(s->c, load, from, to); }

int dynrt_descent_target(const DynrtState* s, double load, int level) {
    const DynCtlCore& c = s->c;
    // Scales the whole load by area and ignores the learned share. With load 2.0 at level 4 and a
    // limit of 0.8, level 3 gives 1.125 and level 2 gives 0.5, so 2 is chosen. The floor is
    // returned untested when nothing above it fits.
    for (int n = level - 1; n > c.floor; --n)
        if (load * n * n / (double(level) * level) <= s->p.descent_load) return n;
    return c.floor;
}
