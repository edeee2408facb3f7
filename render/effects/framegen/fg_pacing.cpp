/*
 * Turns frame times and measured costs into a number of generated frames, their due times and a
 * back-off after trouble. The cost estimator smooths samples into an estimate that fg_plan divides
 * into the time left over, under the limit the ceiling gives. fg_trip feeds both the breaker and
 * the ceiling, which recover as time passes. These records live in g_fg.pacing and must go through
 * their ready functions before use, since those set them up on demand.
 */
#include "render/effects/framegen/fg_pacing.h"

#include <cmath>

#include "render/effects/framegen/fg_state.h"
#include "render/gl/thread/rt_ring.h"

namespace {
uint64_t (*s_clock)(void) = nullptr;
}

uint64_t fg_now_ns(void) { return s_clock ? s_clock() : rt_now_ns(); }
void fg_set_clock_for_test(uint64_t (*now_ns)(void)) { s_clock = now_ns; }

// Counts the display slots needed to cover one guest frame, from 1 to 64. At 60 guest frames per
// second on 144 Hz a slot is 0.417 of a frame, so three are needed. Stopping at 0.985 instead of 1
// keeps a slightly fast display, say 60.5 Hz, at one slot rather than two.
int fg_slots(double period, double rate_hz) {
    if (!(period > 0.0) || !(rate_hz > 0.0)) return 0;
    const double r = 1.0 / (period * rate_hz);
    for (int n = 1; n <= 63; ++n)
        if (n * r >= 0.985) return n;
    return 64;
}

// Rounds the rate up to a whole number of slots per guest frame: 144 Hz at 60 frames per second
// gives 180.
double fg_plan_hz(double period, double rate_hz) {
    if (!(period > 0.0) || !(rate_hz > 0.0)) return rate_hz;
    return fg_slots(period, rate_hz) / period;
}

double fg_step_s(double period, double rate_hz, int count) {
    if (rate_hz > 0.0) return 1.0 / rate_hz;
    if (count > 0 && period > 0.0) return period / (count + 1);
    return period > 0.0 ? period : 0.0;
}

// With a period of 33.3 ms, 120 Hz, a share of 0.85 and a real cost of 10 ms there are 4 slots,
// hence at most 3 generated frames, and 18.3 ms of room. A generation cost of 7 ms then allows 2.
int fg_plan(double period, double rate_hz, double real_cost, double gen_cost, double share, int ceiling) {
    if (rate_hz <= 0.0 || period <= 0.0 || ceiling <= 0) return 0;
    const int slots = int(std::floor(rate_hz * period + 0.5));
    if (slots < 2) return 0;
    const int limit = slots - 1 < ceiling ? slots - 1 : ceiling;
    const double room = period * share - (real_cost > 0.0 ? real_cost : 0.0);
    if (room <= 0.0) return 0;
    // A cost of zero means unknown, as fg_cost_estimate reports before its first sample and when a
    // probe starts. One frame is risked if a third of the budget is free, which lets a new cost be
    // measured.
    if (gen_cost <= 0.0) return room >= period * share / 3.0 ? 1 : 0;
    const double n = std::floor(room / gen_cost);
    if (n <= 0.0) return 0;
    return n >= limit ? limit : int(n);
}

// Stays on the old grid while less than half a step late, otherwise starts afresh from now. With a
// step of 16 and a previous due time of 100, now = 105 gives 116, but now = 110 gives 126.
uint64_t fg_next_due(uint64_t prev_due, uint64_t now, uint64_t step) {
    if (prev_due != 0 && prev_due <= now && now - prev_due < step / 2) return prev_due + step;
    return now + step;
}

double fg_clock_phase(uint64_t elapsed, uint64_t step, uint64_t guest_frame) {
    if (guest_frame == 0) return 0.0;
    const double x = double(elapsed + step) / double(guest_frame);
    return x < 0.985 ? x : 0.0;
}

void fg_breaker_init(FgBreaker* b, double first, double max, double retrip_window) {
    *b = FgBreaker{};
    b->first_backoff = first;
    b->max_backoff = max;
    b->retrip_window = retrip_window;
    b->open_until = b->last_until = -1e30;
}

// Trips during a running back-off are counted but do not lengthen it. With the redraw values, a
// trip at 10 s lasts until 10.5; another at 11 falls within the 2 s window and doubles the
// back-off to 1 s. A longer quiet spell returns it to the first value.
double fg_breaker_trip(FgBreaker* b, double now, const char* reason) {
    ++b->trips;
    b->reason = reason;
    if (now < b->open_until) return b->backoff;
    if (b->backoff > 0.0 && now - b->last_until <= b->retrip_window) {
        b->backoff *= 2.0;
        if (b->backoff > b->max_backoff) b->backoff = b->max_backoff;
    } else {
        b->backoff = b->first_backoff;
    }
    b->open_until = b->last_until = now + b->backoff;
    return b->backoff;
}

// Returns 1 once the back-off has run out, not while it lasts.
int fg_breaker_open(const FgBreaker* b, double now) { return now >= b->open_until ? 1 : 0; }

void fg_cost_init(FgCostEstimator* e, double probe_interval, double probe_interval_max) {
    *e = FgCostEstimator{};
    e->probe_interval = e->probe_interval_initial = probe_interval;
    e->probe_interval_max = probe_interval_max;
    e->over_since = -1.0;
}

void fg_cost_cold(FgCostEstimator* e, int count) {
    if (e->cold_remaining < count) e->cold_remaining = count;
}

void fg_cost_add(FgCostEstimator* e, double cost, double budget) {
    if (!(cost > 0.0)) return;
    if (e->cold_remaining > 0) {
        --e->cold_remaining;
        ++e->cold_skipped;
        return;
    }
    ++e->samples;
    // A probe's answer replaces the estimate outright, because averaging would let the old high
    // value linger. If it is still over budget, the wait before the next probe doubles up to the
    // maximum.
    if (e->probing) {
        e->estimate = cost;
        e->probing = 0;
        if (budget > 0.0 && cost > budget) {
            e->probe_interval *= 2.0;
            if (e->probe_interval > e->probe_interval_max) e->probe_interval = e->probe_interval_max;
        } else {
            e->probe_interval = e->probe_interval_initial;
        }
    } else if (e->estimate > 0.0) {
        // Limits what one spike can do: with an estimate of 2 ms, a 20 ms sample counts as 8 and
        // gives 3.2 instead of 5.6.
        if (e->cap_outliers && cost > 4.0 * e->estimate) cost = 4.0 * e->estimate;
        e->estimate = 0.2 * cost + 0.8 * e->estimate;
    } else {
        e->estimate = cost;
    }
    if (budget <= 0.0 || budget >= e->estimate) e->over_since = -1.0;
}

// Not a plain getter: it advances the probe state. An estimate over budget for a whole probe
// interval yields 0 exactly once, then the old value again until fg_cost_add delivers a sample or
// the interval expires.
double fg_cost_estimate(FgCostEstimator* e, double now, double budget) {
    if (!(e->estimate > 0.0)) return 0.0;
    if (e->probing) {
        if (now - e->probe_started < e->probe_interval) return e->estimate;
        // The probe went unanswered.
        e->probing = 0;
        e->over_since = now;
    }
    if (budget > 0.0 && e->estimate > budget) {
        if (e->over_since < 0.0) {
            e->over_since = now;
            return e->estimate;
        }
        if (now - e->over_since >= e->probe_interval) {
            e->over_since = e->probe_started = now;
            e->probing = 1;
            ++e->probes;
            return 0.0;
        }
        return e->estimate;
    }
    e->over_since = -1.0;
    return e->estimate;
}

int fg_pace_note(FgPaceClock* c, double now, double period, double tolerance) {
    if (period <= 0.0) return 0;
    if (!c->started) {
        c->started = 1;
        c->expected = now + period;
        return 0;
    }
    // With a period of 33, a tolerance of 5 and 100 expected, a boundary at 103 is on time and the
    // next is expected at 133; one at 110 is late and moves it to 143.
    const int late = now > c->expected + tolerance ? 1 : 0;
    // Jitter does not move the schedule; an early boundary keeps its own time.
    if (!late && now >= c->expected - period) now = c->expected;
    c->expected = now + period;
    return late;
}

void fg_ceiling_init(FgCeiling* c, int max, double step_period) {
    c->current = c->maximum = max;
    c->last_step = -1e30;
    c->step_period = step_period;
}

void fg_ceiling_trip(FgCeiling* c, int n, double now) {
    if (n <= 0) return;
    // Treating 1 as 2 keeps the ceiling from dropping below one frame.
    if (n < 2) n = 2;
    if (c->current >= n) c->current = n - 1;
    c->last_step = now;
}

int fg_ceiling_get(FgCeiling* c, double now) {
    while (c->current < c->maximum && now - c->last_step >= c->step_period) {
        ++c->current;
        // Stepping from the previous step rather than from now keeps the remainder: tripped at 10
        // s with a 2 s period, a call at 14.5 regains two steps and records 14. The -1e30 start
        // value is replaced by now, as adding a period to it would change nothing.
        c->last_step = c->last_step < -1e29 ? now : c->last_step + c->step_period;
    }
    return c->current;
}

void fg_breaker_ready(void) {
    const int want = (g_fg.ctl.reproject.load(std::memory_order_relaxed) ? 1 : 0) + 1;
    // `want` is 1 or 2, so a zero brk_init always leads to set-up. A change of method also
    // discards any running back-off.
    if (g_fg.pacing.brk_init == want) return;
    const double* p = want == 2 ? k_fg_brk_reproject : k_fg_brk_redraw;
    fg_breaker_init(&g_fg.pacing.brk, p[0], p[1], p[2]);
    g_fg.pacing.brk_init = want;
}

FgCostEstimator* fg_cost_ready(void) {
    if (!g_fg.pacing.cost_init) {
        fg_cost_init(&g_fg.pacing.cost, k_fg_probe_s, k_fg_probe_max_s);
        g_fg.pacing.cost_init = true;
    }
    g_fg.pacing.cost.cap_outliers = g_fg.ctl.reproject.load(std::memory_order_relaxed) ? 1 : 0;
    return &g_fg.pacing.cost;
}

FgCeiling* fg_ceiling_ready(void) {
    if (!g_fg.pacing.ceil_init) {
        fg_ceiling_init(&g_fg.pacing.ceil, k_fg_ceiling_max, k_fg_ceiling_step_s);
        g_fg.pacing.ceil_init = true;
    }
    return &g_fg.pacing.ceil;
}

double fg_trip(const char* reason) {
    fg_breaker_ready();
    if (reason && reason[0] == 'g')
        g_fg_stats.trip_late.fetch_add(1, std::memory_order_relaxed);
    else
        g_fg_stats.trip_bp.fetch_add(1, std::memory_order_relaxed);
    const double now = double(fg_now_ns()) * 1e-9;
    const double backoff = fg_breaker_trip(&g_fg.pacing.brk, now, reason);
    // Without a pending plan the last count is used; if that is zero, the ceiling stays as it is.
    fg_ceiling_trip(fg_ceiling_ready(), g_fg.plan.pending ? g_fg.plan.n : g_fg.plan.last_n.load(std::memory_order_relaxed), now);
    return backoff;
}

// Leaves an injected clock in place, since s_clock is not part of the pacing state.
void fg_pacing_power_on_reset(void) { g_fg.pacing = {}; }
