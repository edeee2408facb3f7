// Wall-clock frame pacer. Plain functions over caller-owned records; times are
// ticks of the host performance counter. No locks: one thread per record. The
// display-slot schedule for in-between presents and the VBlanks-per-flip
// tracker implemented beside it are declared in render/gl/gl_host.h, with
// the rest the renderer asks of the front end.
#pragma once
#include <cstdint>

extern "C" {

struct FramePacer {
    uint64_t next_deadline;  // counter ticks; 0 = not armed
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
}
