// Wall-clock frame pacer, display-slot schedule for in-between presents and the
// VBlanks-per-flip tracker. Plain functions over caller-owned records; times
// are ticks of the host performance counter. No locks: one thread per record.
#pragma once
#include <cstdint>

extern "C" {

struct FramePacer {
    uint64_t next_deadline;  // counter ticks; 0 = not armed
};

struct FrameInterpolationSchedule {
    double source_deadline;
    double next_present;
    double frame_start;
    double frame_end;
    double present_period;  // > 0 while active
    double phase_start;
    double phase_end;
};

struct FrameFlipTracker {
    uint32_t vblanks_since_flip;  // saturates at 65,535
    uint32_t cadence;             // VBlanks per guest frame, 1..4 (0 read as 1)
    uint32_t flips;               // saturates at 4,294,967,295
};

// The clock the pacer reads and sleeps with; tests install their own.
struct FramePacerClock {
    uint64_t (*counter)(void);
    uint64_t (*frequency)(void);
    void (*sleep_ms)(uint32_t ms);
};
// Null restores the host's performance counter and precise sleep.
void frame_pacer_set_clock(const FramePacerClock* clock);
uint64_t frame_pacer_counter(void);
uint64_t frame_pacer_frequency(void);

// Blocks until the pacer's deadline, then moves it one period on. The first
// call only arms; 12 or more periods late rebuilds the deadline from now.
void frame_pacer_wait(FramePacer* pacer, double period_ms);
// Milliseconds to sleep before spinning the last one; 0 under 2 ms.
uint64_t frame_pacing_sleep_ms(uint64_t now, uint64_t deadline, uint64_t frequency, uint64_t longest);

void frame_interpolation_schedule_reset(FrameInterpolationSchedule* s);
int frame_interpolation_schedule_begin(FrameInterpolationSchedule* s, uint64_t now, double ticks_per_second,
                                       double source_hz, double display_hz);
// 1 when the schedule is active for this source frame.
int frame_interpolation_schedule_begin_phase(FrameInterpolationSchedule* s, uint64_t now, double ticks_per_second,
                                             double source_hz, double display_hz, double phase_start,
                                             double phase_end);
// 1 when a present slot remains in the current frame.
int frame_interpolation_schedule_next(FrameInterpolationSchedule* s, uint64_t now, uint64_t* out_time,
                                      float* out_phase);
// 1 when a present is due by `now` and not after `limit`.
int frame_interpolation_schedule_due(FrameInterpolationSchedule* s, uint64_t now, double limit, uint64_t* out_time);
void frame_interpolation_schedule_consume(FrameInterpolationSchedule* s);
// frame_end in whole ticks, or 0 when inactive.
uint64_t frame_interpolation_schedule_end(const FrameInterpolationSchedule* s);

void frame_flip_tracker_reset(FrameFlipTracker* t);
int frame_flip_is_new_frame(int changed_a, int changed_b, int changed_c, uint32_t id_a, uint32_t id_b,
                            uint32_t prev_a, uint32_t prev_b);
// The VBlank's index inside the current guest frame (0 on a flip).
uint32_t frame_flip_tracker_vblank(FrameFlipTracker* t, int flipped, double* out_phase, double* out_next);
}
