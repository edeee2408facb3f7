// Resampling audio ring: the emulation thread pushes 16-bit frames, the audio
// thread pulls them through a polyphase windowed-sinc filter whose ratio is
// trimmed so the ring stays near a target latency. Knows nothing of SDL.
#pragma once
#include <atomic>
#include <cstdint>

extern "C" {

struct RabConfig {
    int32_t channels;          // 1 or 2
    double in_rate;            // Hz of pushed frames
    double out_rate;           // Hz of pulled frames
    int32_t taps;              // even, at least 4
    int32_t phases;            // at least 16
    double target_ms;          // fill the controller steers to
    double max_ms;             // sizes the ring
    double kp;
    double ki;
    double max_adjust;         // largest ratio correction (0.005 = 0.5 %)
    double smoothing_ms;       // time constant of the fill error
    double slew_pct_per_s;     // slew limit of the correction
    double deadband_ms;        // around the target
};

// One writer at a time (push and pull run under the stream lock), while
// statistics are read from any thread without it: the published values are
// atomics written with plain relaxed stores by whichever side owns the lock.
struct RabState {
    RabConfig cfg;
    int32_t half_taps;
    float* table;  // phases rows of taps coefficients
    float* ring;   // capacity frames of channels samples (value / 32768)
    int64_t capacity;
    uint64_t write_pos;
    double read_pos;
    double step;
    double smoothed;
    double adjust;
    double integrator;
    double gain;
    int32_t primed;
    float last_out[2];
    std::atomic<uint64_t> frames_pushed;
    std::atomic<uint64_t> frames_pulled;
    std::atomic<uint64_t> underrun_frames;
    std::atomic<uint64_t> overflow_frames;
    std::atomic<double> last_fill_ms;
    std::atomic<double> last_adjust;
};

struct RabStats {
    uint64_t frames_pushed;
    uint64_t frames_pulled;
    uint64_t underrun_frames;
    uint64_t overflow_frames;
    double fill_ms;
    double adjust;
};

void rab_config_defaults(RabConfig* cfg);
// 0 success; 1 null pointer; 2 channels; 3 taps; 4 phases; 5 a rate not
// positive; 6 table allocation; 7 ring allocation.
int rab_init(RabState* st, const RabConfig* cfg);
void rab_free(RabState* st);
double rab_fill_ms(const RabState* st);
int rab_push(RabState* st, const int16_t* frames, int count);
int rab_pull(RabState* st, int16_t* out, int count);
void rab_get_stats(const RabState* st, RabStats* out);

// The pump's arithmetic on stereo 16-bit frames, kept pure so it can be tested
// without a device.
// Frames to move when `available` wait: at most `limit`; the surplus, oldest
// first, goes to *dropped.
int32_t rab_pump_split(int32_t available, int32_t limit, int32_t* dropped);
// Linear fade-in over `total` frames that runs across calls: frames are scaled
// by 1 - left/total while *left counts down. Float multiply, truncation toward 0.
void rab_fade_in(int16_t* frames, int32_t count, int32_t* left, int32_t total);
// Scales by percent/100 below 100; never boosts.
void rab_scale_volume(int16_t* frames, int32_t count, int32_t percent);
}
