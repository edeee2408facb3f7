// Frame pacing against absolute deadlines: each deadline is counted from the
// previous one, never from the wake-up, so oversleeping does not drift the
// cadence over a long run.
#include "frontend/present/present_pacer.h"

#include <cmath>

#include "frontend/host/host_display.h"
#include "frontend/host/host_platform.h"
#include "render/gl/gl_host.h"

namespace {

// Provides a blocking frame wait, a schedule of in-between present slots and a measure of how many
// VBlanks a flip lasts. The wait sleeps through most of a period, spins the rest and moves its
// deadline on. For the schedule, a begin call sets the source frame's window; then next hands out
// slots with a blend phase, or due and consume test and spend them. The flip tracker produces a
// phase pair in the form that the begin-phase call takes. Callers own the records, while the
// replaceable clock is shared by all pacers.
const FramePacerClock k_host_clock = {host_display_perf_counter, host_display_perf_frequency, psx_host_sleep_ms};
FramePacerClock s_clock = k_host_clock;

uint64_t round_ticks(double v) { return uint64_t(v + 0.5); }

double clamp_phase(double p) {
    // The negated test also catches NaN, which fails every comparison, and turns it into 0.
    if (!(p > 0.0)) return 0.0;
    return p > 1.0 ? 1.0 : p;
}

double clamp01(double v) {
    if (!(v > 0.0)) return 0.0;
    return v > 1.0 ? 1.0 : v;
}

}  // namespace

extern "C" {

void frame_pacer_set_clock(const FramePacerClock* clock) { s_clock = clock ? *clock : k_host_clock; }
uint64_t frame_pacer_counter(void) { return s_clock.counter(); }
uint64_t frame_pacer_frequency(void) { return s_clock.frequency(); }

uint64_t frame_pacing_sleep_ms(uint64_t now, uint64_t deadline, uint64_t frequency, uint64_t longest) {
    if (now >= deadline || frequency == 0) return 0;
    uint64_t step = deadline - now;
    if (step > longest) step = longest;
    // At 10,000,000 ticks per second, 95,000 remaining ticks are 9.5 ms, cut to 9; the result is
    // 8, which leaves 1.5 ms to spin.
    const uint64_t ms = step * 1000 / frequency;
    return ms < 2 ? 0 : ms - 1;  // the last millisecond is spun
}

void frame_pacer_wait(FramePacer* pacer, double period_ms) {
    const uint64_t frequency = s_clock.frequency();
    const double ticks = period_ms / 1000.0 * double(frequency);
    // A negative or NaN period becomes 0 here, since converting such a double to unsigned is
    // undefined.
    const uint64_t period = ticks > 0.0 ? uint64_t(ticks) : 0;
    uint64_t now = s_clock.counter();
    if (pacer->next_deadline == 0) {
        pacer->next_deadline = now + period;
        return;
    }
    const uint64_t deadline = pacer->next_deadline;
    // Below 12 periods late the old deadlines stand, so the next calls return at once until the
    // lost time is made up. Beyond that, catching up would mean a long burst of unpaced frames, so
    // counting restarts from now.
    if (now >= deadline + 12 * period) {
        pacer->next_deadline = now + period;
        return;
    }
    if (now < deadline) {
        // Each sleep is capped at one period and the clock is read after it, so a sleep that ends
        // early is followed by another.
        while (now < deadline && frequency != 0) {
            const uint64_t ms = frame_pacing_sleep_ms(now, deadline, frequency, period);
            if (ms == 0) break;
            s_clock.sleep_ms(uint32_t(ms));
            now = s_clock.counter();
        }
        while (now < deadline) now = s_clock.counter();
    }
    pacer->next_deadline = deadline + period;
}

void frame_interpolation_schedule_reset(FrameInterpolationSchedule* s) {
    if (s) *s = FrameInterpolationSchedule{};
}

int frame_interpolation_schedule_begin(FrameInterpolationSchedule* s, uint64_t now, double tps, double source_hz,
                                       double display_hz) {
    return frame_interpolation_schedule_begin_phase(s, now, tps, source_hz, display_hz, 0.0, 1.0);
}

int frame_interpolation_schedule_begin_phase(FrameInterpolationSchedule* s, uint64_t now_ticks, double tps,
                                             double source_hz, double display_hz, double p0, double p1) {
    if (!s) return 0;
    // A source faster than the display leaves no slots between its frames. Such rates, like NaN or
    // infinite ones, clear the schedule, so a later valid call starts afresh.
    const bool rates_ok = tps > 0.0 && std::isfinite(source_hz) && source_hz >= 1.0 && source_hz <= 1000.0 &&
                          std::isfinite(display_hz) && display_hz <= 1000.0 && source_hz <= display_hz;
    if (!rates_ok) {
        frame_interpolation_schedule_reset(s);
        return 0;
    }
    const double source_period = tps / source_hz;
    const double present_period = tps / display_hz;
    if (source_period < 1.0 || present_period < 1.0) {
        frame_interpolation_schedule_reset(s);
        return 0;
    }
    const double now = double(now_ticks);
    // Starts a new window at now on first use, after a lag of over four periods, or when the
    // deadline is more than a period ahead, as after a rise in source rate. Otherwise the window
    // begins exactly where the last one ended, leaving no gap or overlap.
    if (s->source_deadline <= 0.0 || s->source_deadline > now + source_period ||
        now > s->source_deadline + 4.0 * source_period) {
        s->frame_start = now;
        s->source_deadline = now + source_period;
        s->next_present = now + present_period;
    } else {
        s->frame_start = s->source_deadline;
        s->source_deadline += source_period;
    }
    s->frame_end = s->source_deadline;
    s->present_period = present_period;
    s->phase_start = clamp_phase(p0);
    const double end = clamp_phase(p1);
    // A reversed pair collapses to phase_start, so the phase never runs backwards within a frame.
    s->phase_end = end > s->phase_start ? end : s->phase_start;
    // Skips missed slots in one step without leaving the slot grid: with next_present 100, a
    // period of 10 and now 137, floor(3.7) adds 30 and gives 130.
    if (s->next_present + present_period <= now)
        s->next_present += std::floor((now - s->next_present) / present_period) * present_period;
    return 1;
}

int frame_interpolation_schedule_next(FrameInterpolationSchedule* s, uint64_t now_ticks, uint64_t* out_time,
                                      float* out_phase) {
    // The half tick of slack admits a slot that rounding has pushed just past the frame's end.
    if (!s || !(s->present_period > 0.0) || !(s->next_present <= s->frame_end + 0.5)) return 0;
    const double slot = s->next_present;
    s->next_present += s->present_period;
    // A slot served late takes the phase of the actual time, not of the slot: in a window from 0
    // to 100 with phases 0 to 1, slot 25 asked for at 40 gives 0.4.
    double t = double(now_ticks) > slot ? double(now_ticks) : slot;
    if (t > s->frame_end) t = s->frame_end;
    const double span = s->frame_end - s->frame_start;
    const double f = span > 0.0 ? clamp01((t - s->frame_start) / span) : 1.0;
    if (out_time) *out_time = round_ticks(t);
    if (out_phase) *out_phase = float(s->phase_start + (s->phase_end - s->phase_start) * f);
    return 1;
}

int frame_interpolation_schedule_due(FrameInterpolationSchedule* s, uint64_t now_ticks, double limit,
                                     uint64_t* out_time) {
    if (!s || !(s->present_period > 0.0) || !(s->next_present > 0.0)) return 0;
    const double now = double(now_ticks);
    const double period = s->present_period;
    // Drops a slot when the one after it is also due and within the limit, so just the newest is
    // reported. It stays pending until frame_interpolation_schedule_consume moves past it.
    if (s->next_present + period <= now && s->next_present + period <= limit) {
        while (s->next_present + period <= now && s->next_present + period <= limit) s->next_present += period;
    }
    if (s->next_present <= now && s->next_present <= limit) {
        if (out_time) *out_time = round_ticks(s->next_present);
        return 1;
    }
    return 0;
}

void frame_interpolation_schedule_consume(FrameInterpolationSchedule* s) {
    if (s && s->present_period > 0.0) s->next_present += s->present_period;
}

uint64_t frame_interpolation_schedule_end(const FrameInterpolationSchedule* s) {
    if (!s || !(s->present_period > 0.0)) return 0;
    return round_ticks(s->frame_end);
}

void frame_flip_tracker_reset(FrameFlipTracker* t) {
    // The cadence starts at 1 because it is a divisor.
    if (t) *t = FrameFlipTracker{0, 1, 0};
}

int frame_flip_is_new_frame(int changed_a, int changed_b, int changed_c, uint32_t id_a, uint32_t id_b,
                            uint32_t prev_a, uint32_t prev_b) {
    return (changed_a || changed_b || changed_c || id_a != prev_a || id_b != prev_b) ? 1 : 0;
}

uint32_t frame_flip_tracker_vblank(FrameFlipTracker* t, int flipped, double* out_phase, double* out_next) {
    if (!t) {
        if (out_phase) *out_phase = 0.0;
        if (out_next) *out_next = 1.0;
        return 0;
    }
    if (t->cadence == 0) t->cadence = 1;
    uint32_t index = t->vblanks_since_flip;
    if (flipped) {
        // The first flip has no earlier one to measure from, so it leaves the cadence alone. Later
        // distances are held to 1 to 4.
        if (t->flips != 0) {
            const uint32_t n = t->vblanks_since_flip < 1 ? 1 : t->vblanks_since_flip;
            t->cadence = n > 4 ? 4 : n;
        }
        if (t->flips != UINT32_MAX) ++t->flips;
        index = 0;
    }
    // The pair spans this VBlank's share of the flip interval: at cadence 2 the flip gives 0 to
    // 0.5 and the next VBlank 0.5 to 1. If the next flip is late, both stay at 1.
    if (out_phase) *out_phase = clamp01(double(index) / double(t->cadence));
    if (out_next) *out_next = clamp01(double(index + 1) / double(t->cadence));
    // Counting stops at 65535, so a long still picture cannot wrap it back to a small index.
    if (index <= 65534) t->vblanks_since_flip = index + 1;
    return index;
}
}
