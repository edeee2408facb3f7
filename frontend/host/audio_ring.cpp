/*
 * Buffers interleaved 16-bit frames as floats in a ring and resamples them on the way out through
 * a table of filter rows, one per fractional read position. rab_init checks the settings and
 * builds table and ring; pushing then advances write_pos, while pulling measures the fill, nudges
 * step so the fill moves towards target_ms, and advances the fractional read_pos by that step.
 * Both positions keep counting up and are reduced modulo capacity only where the ring is indexed.
 * The helpers at the end do not touch the ring.
 */
#include "frontend/host/audio_ring.h"

#include <cmath>
#include <new>

namespace {

constexpr double k_pi = 3.14159265358979323846;

double clampd(double v, double lo, double hi) { return v < lo ? lo : (v > hi ? hi : v); }

void build_table(RabState* st) {
    const RabConfig& c = st->cfg;
    const int h = c.taps / 2;
    // The cutoff is a fraction of the input's Nyquist frequency. It drops with the output rate
    // when downsampling: 48000 to 44100 gives 0.92 * 44100 / 48000 = 0.845, which keeps content
    // the output cannot hold from aliasing.
    const double cutoff = c.out_rate < c.in_rate ? 0.92 * c.out_rate / c.in_rate : 0.92;
    for (int p = 0; p < c.phases; ++p) {
        float* row = st->table + size_t(p) * size_t(c.taps);
        double sum = 0.0;
        for (int k = 0; k < c.taps; ++k) {
            // Distance in input frames from tap k to the read point, matching rab_pull, whose taps
            // start at frame i - h + 1. With 32 taps and phase 0, tap 15 lies at 0 and tap 31 at
            // 16, where the window has reached zero.
            const double x = double(k - h + 1) - double(p) / double(c.phases);
            const double u = x / double(h);
            const double w = std::fabs(u) < 1.0
                                 ? 0.42 - 0.5 * std::cos(k_pi * (u + 1.0)) + 0.08 * std::cos(2.0 * k_pi * (u + 1.0))
                                 : 0.0;
            const double y = cutoff * x;
            // sin(x)/x tends to 1 at the centre tap, where the division itself would be 0/0.
            const double s = std::fabs(y) < 1e-9 ? 1.0 : std::sin(k_pi * y) / (k_pi * y);
            row[k] = float(w * s * cutoff);
            sum += double(row[k]);
        }
        // Unit DC gain per phase, so a constant input comes out unchanged.
        if (sum > 1e-12) {
            const float scale = float(1.0 / sum);
            for (int k = 0; k < c.taps; ++k) row[k] *= scale;
        }
    }
}

// One frame into the ring; a full ring drops its oldest frame first.
inline void push_frame(RabState* st, const int16_t* frame) {
    if (double(st->write_pos) - st->read_pos >= double(st->capacity - 1)) {
        // A whole-frame step leaves the fraction of read_pos alone, so the filter phase carries on
        // unchanged.
        st->read_pos += 1.0;
        st->overflow_frames.store(st->overflow_frames.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
    }
    const int ch = st->cfg.channels;
    float* slot = st->ring + size_t(st->write_pos % uint64_t(st->capacity)) * size_t(ch);
    for (int c = 0; c < ch; ++c) slot[c] = float(frame[c]) * (1.0f / 32768.0f);
    st->write_pos++;
}

inline int16_t to_pcm(float v, double gain) {
    // Clamped before rounding because the range is lopsided: a full-scale 1.0 gives 32768, one
    // more than int16_t holds.
    const double x = clampd(double(v) * gain * 32768.0, -32768.0, 32767.0);
    return int16_t(std::lrint(x));
}

}  // namespace

extern "C" void rab_config_defaults(RabConfig* cfg) {
    if (!cfg) return;
    cfg->channels = 2;
    cfg->in_rate = 48000.0;
    cfg->out_rate = 48000.0;
    cfg->taps = 32;
    cfg->phases = 32;
    cfg->target_ms = 180.0;
    cfg->max_ms = 280.0;
    cfg->kp = 0.02;
    cfg->ki = 0.0;
    cfg->max_adjust = 0.005;
    cfg->smoothing_ms = 75.0;
    cfg->slew_pct_per_s = 0.75;
    cfg->deadband_ms = 1.0;
}

// Codes 1 to 5 return before anything is written to st. Buffers already held by st are not
// released here, so a state in use goes through rab_free first.
extern "C" int rab_init(RabState* st, const RabConfig* cfg) {
    if (!st || !cfg) return 1;
    if (cfg->channels != 1 && cfg->channels != 2) return 2;
    if ((cfg->taps & 1) || cfg->taps < 4) return 3;
    if (cfg->phases < 16) return 4;
    // Written as negated comparisons so that a NaN rate is refused as well.
    if (!(cfg->in_rate > 0.0) || !(cfg->out_rate > 0.0)) return 5;
    st->cfg = *cfg;
    st->half_taps = cfg->taps / 2;
    st->table = new (std::nothrow) float[size_t(cfg->phases) * size_t(cfg->taps)];
    if (!st->table) return 6;
    build_table(st);
    const double span_ms = std::fmax(cfg->target_ms + 40.0, cfg->max_ms);
    // With the defaults the span is max(180 + 40, 280) = 280 ms, so 13440 frames at 48 kHz, plus
    // 32 taps and 2: 13474 frames.
    st->capacity = int64_t(std::floor(span_ms * cfg->in_rate / 1000.0)) + cfg->taps + 2;
    st->ring = new (std::nothrow) float[size_t(st->capacity) * size_t(cfg->channels)]();
    if (!st->ring) {
        delete[] st->table;
        st->table = nullptr;
        return 7;
    }
    st->write_pos = 0;
    // The first position whose oldest tap is frame 0; any lower one would reach before the start
    // of the stream.
    st->read_pos = double(st->half_taps - 1);
    st->step = cfg->in_rate / cfg->out_rate;
    st->smoothed = 0.0;
    st->adjust = 0.0;
    st->integrator = 0.0;
    st->gain = 0.0;
    st->primed = 0;
    st->last_out[0] = st->last_out[1] = 0.0f;
    st->frames_pushed.store(0, std::memory_order_relaxed);
    st->frames_pulled.store(0, std::memory_order_relaxed);
    st->underrun_frames.store(0, std::memory_order_relaxed);
    st->overflow_frames.store(0, std::memory_order_relaxed);
    st->last_fill_ms.store(0.0, std::memory_order_relaxed);
    st->last_adjust.store(0.0, std::memory_order_relaxed);
    return 0;
}

// Clears both pointers, so a second call does nothing and later pushes and pulls return early at
// their ring check.
extern "C" void rab_free(RabState* st) {
    if (!st) return;
    delete[] st->table;
    delete[] st->ring;
    st->table = nullptr;
    st->ring = nullptr;
}

// The difference is negative until the first half_taps - 1 frames have arrived, hence the floor at
// 0.
extern "C" double rab_fill_ms(const RabState* st) {
    const double frames = std::fmax(0.0, double(st->write_pos) - st->read_pos);
    return frames * 1000.0 / st->cfg.in_rate;
}

extern "C" int rab_push(RabState* st, const int16_t* frames, int count) {
    if (!st || count <= 0) return count;
    if (!st->ring) return count;
    const int ch = st->cfg.channels;
    for (int i = 0; i < count; ++i) push_frame(st, frames + size_t(i) * size_t(ch));
    st->frames_pushed.store(st->frames_pushed.load(std::memory_order_relaxed) + uint64_t(count),
                            std::memory_order_relaxed);
    return count;
}

// Sets the ratio once per call from the fill at entry, then produces count frames. Output is
// written even when input is short: the last sample is repeated while its gain falls.
extern "C" int rab_pull(RabState* st, int16_t* out, int count) {
    if (!st || !st->ring || count <= 0) return count;
    const RabConfig& c = st->cfg;
    const double fill = rab_fill_ms(st);
    st->last_fill_ms.store(fill, std::memory_order_relaxed);
    // Output waits until the ring has reached the target once. Nothing in this function clears the
    // flag, so a later underrun resumes as soon as enough frames are there.
    if (!st->primed && fill >= c.target_ms) st->primed = 1;

    // Rate trim: a PI controller on the smoothed fill error, slew-limited.
    const double dt = clampd(double(count) * 1000.0 / c.out_rate, 0.1, 100.0);
    // Relative error, positive when too full: 198 ms against a target of 180 gives 0.1. Once
    // smoothed, kp 0.02 turns that into 0.002, so input is consumed 0.2 % faster.
    double e = (fill - c.target_ms) / c.target_ms;
    if (fill > c.target_ms - c.deadband_ms && fill < c.target_ms + c.deadband_ms) e = 0.0;
    st->smoothed += (e - st->smoothed) * dt / (c.smoothing_ms + dt);
    const double u = c.kp * st->smoothed + st->integrator;
    // The integrator stops while the output is saturated, unless the error is pulling it back into
    // range; otherwise it would wind up and overshoot.
    const bool inside = u >= -c.max_adjust && u <= c.max_adjust;
    if (inside || (u > c.max_adjust && st->smoothed < 0.0) || (u < -c.max_adjust && st->smoothed > 0.0))
        st->integrator = clampd(st->integrator + st->smoothed * c.ki * dt / 1000.0, -c.max_adjust, c.max_adjust);
    const double wanted = clampd(u, -c.max_adjust, c.max_adjust);
    // Largest change for this call: at 0.75 % per second, a 10 ms pull may move the ratio by
    // 0.000075.
    const double limit = c.slew_pct_per_s / 100.0 * dt / 1000.0;
    st->adjust += clampd(wanted - st->adjust, -limit, limit);
    st->last_adjust.store(st->adjust, std::memory_order_relaxed);
    st->step = (1.0 + st->adjust) * c.in_rate / c.out_rate;

    const int ch = c.channels;
    const int h = st->half_taps;
    const int taps = c.taps;
    // Full fade in 3 ms, which is 144 output frames at 48 kHz, so gaps start and end without a
    // click.
    const double ramp = 1.0 / (c.out_rate * 0.003);
    const uint64_t cap = uint64_t(st->capacity);
    uint64_t underruns = 0;
    for (int n = 0; n < count; ++n) {
        const double fi = std::floor(st->read_pos);
        const int64_t i = int64_t(fi);
        // The newest tap reads frame i + h, so write_pos must already be past it.
        const bool newest_missing = int64_t(st->write_pos) <= i + h;
        if (!st->primed || newest_missing || i - h < -1) {
            if (st->primed && newest_missing) underruns++;
            // read_pos stays put here, so no input is skipped during a gap.
            st->gain = std::fmax(0.0, st->gain - ramp);
        } else {
            const double f = st->read_pos - fi;
            int phase = int(double(c.phases) * f);
            if (phase > c.phases - 1) phase = c.phases - 1;
            const float* coef = st->table + size_t(phase) * size_t(taps);
            const uint64_t base = uint64_t(i - h + 1) % cap;
            // When the taps do not cross the ring's end they are read in one run, without a modulo
            // per sample.
            if (base + uint64_t(taps) <= cap) {
                const float* src = st->ring + size_t(base) * size_t(ch);
                for (int chn = 0; chn < ch; ++chn) {
                    float acc = 0.0f;
                    for (int k = 0; k < taps; ++k) acc += coef[k] * src[size_t(k) * size_t(ch) + size_t(chn)];
                    st->last_out[chn] = acc;
                }
            } else {
                for (int chn = 0; chn < ch; ++chn) {
                    float acc = 0.0f;
                    for (int k = 0; k < taps; ++k)
                        acc += coef[k] * st->ring[size_t((base + uint64_t(k)) % cap) * size_t(ch) + size_t(chn)];
                    st->last_out[chn] = acc;
                }
            }
            st->read_pos += st->step;
            st->gain = std::fmin(1.0, st->gain + ramp);
        }
        for (int chn = 0; chn < ch; ++chn) out[size_t(n) * size_t(ch) + size_t(chn)] = to_pcm(st->last_out[chn], st->gain);
    }
    if (underruns)
        st->underrun_frames.store(st->underrun_frames.load(std::memory_order_relaxed) + underruns,
                                  std::memory_order_relaxed);
    st->frames_pulled.store(st->frames_pulled.load(std::memory_order_relaxed) + uint64_t(count),
                            std::memory_order_relaxed);
    return count;
}

extern "C" void rab_get_stats(const RabState* st, RabStats* out) {
    if (!st || !out) return;
    out->frames_pushed = st->frames_pushed.load(std::memory_order_relaxed);
    out->frames_pulled = st->frames_pulled.load(std::memory_order_relaxed);
    out->underrun_frames = st->underrun_frames.load(std::memory_order_relaxed);
    out->overflow_frames = st->overflow_frames.load(std::memory_order_relaxed);
    out->fill_ms = st->last_fill_ms.load(std::memory_order_relaxed);
    out->adjust = st->last_adjust.load(std::memory_order_relaxed);
}

// For example, 1000 waiting with a limit of 800 returns 800 and reports 200 dropped. A negative
// count is treated as 0.
extern "C" int32_t rab_pump_split(int32_t available, int32_t limit, int32_t* dropped) {
    int32_t drop = 0;
    if (available < 0) available = 0;
    if (available > limit) {
        drop = available - limit;
        available = limit;
    }
    if (dropped) *dropped = drop;
    return available;
}

// Expects interleaved stereo. With total 4 the gains are 0, 0.25, 0.5 and 0.75, after which *left
// is 0 and frames pass unchanged; total is then no longer divided by.
extern "C" void rab_fade_in(int16_t* frames, int32_t count, int32_t* left, int32_t total) {
    int32_t i = 0;
    while (*left > 0 && i < count) {
        const float gain = 1.0f - float(*left) / float(total);
        frames[i * 2] = int16_t(float(frames[i * 2]) * gain);
        frames[i * 2 + 1] = int16_t(float(frames[i * 2 + 1]) * gain);
        ++i;
        --*left;
    }
}

extern "C" void rab_scale_volume(int16_t* frames, int32_t count, int32_t percent) {
    if (percent >= 100) return;
    // A negative percent counts as 0 and silences the buffer.
    const float gain = float(percent < 0 ? 0 : percent) / 100.0f;
    for (int32_t k = 0; k < count * 2; ++k) frames[k] = int16_t(float(frames[k]) * gain);
}
