// Float shadow mixer and its verifier. The guest never sees the shadow: only
// the frames handed on to the output ring may change.
#include "runtime/devices/spu/spu_shadow.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "runtime/devices/spu/spu_internal.h"
#include "runtime/host/env.h"

namespace {

// Rebuilds the voice mix in floating point from per-frame taps and swaps it into the output block
// once its loudness has tracked the console mix. The mixer calls spu_shadow_tap_begin, then
// spu_shadow_tap_frame for each frame; spu_shadow_process then mixes the taps, feeds both mixes to
// shadow_verifier_judge and overwrites the block only if the verifier is proven. The verifier
// compares smoothed envelopes, not waveforms, and analyse grants or withdraws the proof one window
// at a time. CD input bypasses the shadow and discards the proof.
ShadowTapFrame s_shadow_tap[Kelvane::k_spu_block_frames];
int s_shadow_tap_frame = 0;
bool s_shadow_tap_on = false;
float s_shadow_l[Kelvane::k_spu_block_frames];
float s_shadow_r[Kelvane::k_spu_block_frames];

// The configured choice, kept across resets; it counts only when PSX_AUDIO_SHADOW is unset.
int s_cfg = 0;
int s_enabled = -1;  // resolved value, -1 not yet resolved
int s_env = -2;      // cached PSX_AUDIO_SHADOW: -2 unread, -1 unset, else 0/1

// Set while CD input forces the console mix, so the verifier is reset and the message printed once
// per stretch, not once per block.
uint8_t s_cd_bypass = 0;
uint64_t s_cd_consumed = 0;

ShadowVerifier s_verifier;
ShadowInfo s_info;

// Share of the gap to the new level closed per sample, which gives the envelope a time constant of
// about 1 / 0.0075 = 133 samples.
constexpr float k_env_rate = 0.0075f;
// Must equal the history array size in ShadowVerifier. At one point per 64 frames, a window covers
// 65536 frames, about 1.5 seconds at 44100 Hz.
constexpr uint32_t k_hist = 1024;
constexpr uint32_t k_max_lag = 56;
constexpr float k_quiet_level = 0.002f;

int resolve(void);

// The switch and the value resolved from it are read again after a reset.
void forget_switch(void) {
    // Both caches must go: with s_env kept, resolve would reuse the old setting. Resolving at once
    // also refreshes s_shadow_tap_on, which spu_shadow_tap_active reads without resolving.
    s_env = -2;
    s_enabled = -1;
    resolve();
}

int env_value(void) {
    if (s_env == -2) {
        env_on_reset(forget_switch);
        const char* v = env_text("PSX_AUDIO_SHADOW");
        // Only the first character decides. strchr also finds the terminating NUL, so the extra
        // v[0] test is what makes an empty value count as off.
        if (!v)
            s_env = -1;
        else
            s_env = std::strchr("OTYoty1", v[0]) && v[0] ? 1 : 0;
    }
    return s_env;
}

int resolve(void) {
    if (s_enabled < 0) {
        const int e = env_value();
        // The environment wins in both directions: a value of 0 there switches the shadow off even
        // when s_cfg is 1.
        s_enabled = e >= 0 ? e : (s_cfg ? 1 : 0);
        s_shadow_tap_on = s_enabled != 0;
    }
    return s_enabled;
}

double mean_of(const float (*h)[2], uint32_t from, uint32_t to, int ch) {
    double s = 0;
    for (uint32_t i = from; i < to; ++i) s += h[i][ch];
    return s / double(to - from);
}

// Pearson correlation of console[k_max_lag..] with shadow shifted back by lag.
// Returns false when either side is flat.
bool pearson(const ShadowVerifier& v, uint32_t lag, int ch, double* out) {
    // Leaves 968 pairs at every lag. At lag 56, console point 56 meets shadow point 0, so the
    // search covers only a shadow that runs ahead of the console.
    const uint32_t n = k_hist - k_max_lag;
    double sx = 0, sy = 0;
    for (uint32_t i = 0; i < n; ++i) {
        sx += v.hist_console[k_max_lag + i][ch];
        sy += v.hist_shadow[k_max_lag - lag + i][ch];
    }
    const double mx = sx / n, my = sy / n;
    double cxy = 0, cxx = 0, cyy = 0;
    for (uint32_t i = 0; i < n; ++i) {
        const double dx = v.hist_console[k_max_lag + i][ch] - mx;
        const double dy = v.hist_shadow[k_max_lag - lag + i][ch] - my;
        cxy += dx * dy;
        cxx += dx * dx;
        cyy += dy * dy;
    }
    // A flat side has almost no variance, and the division below would be meaningless or by zero.
    if (cxx / n <= 1e-12 || cyy / n <= 1e-12) return false;
    *out = cxy / std::sqrt(cxx * cyy);
    return true;
}

float correlation(const ShadowVerifier& v) {
    double m = 0;
    for (uint32_t i = 0; i < k_hist; ++i) m += (v.hist_console[i][0] + v.hist_console[i][1]) * 0.5;
    m /= k_hist;
    double var = 0;
    for (uint32_t i = 0; i < k_hist; ++i) {
        const double d = (v.hist_console[i][0] + v.hist_console[i][1]) * 0.5 - m;
        var += d * d;
    }
    // A steady console envelope has no shape to compare, so it counts as a full match and the
    // level ratio alone decides.
    if (var / k_hist <= 1e-10) return 1.0f;
    bool any = false;
    double best = 0;
    for (uint32_t lag = 0; lag <= k_max_lag; lag += 2) {
        double sum = 0;
        int counted = 0;
        for (int ch = 0; ch < 2; ++ch) {
            double r;
            if (pearson(v, lag, ch, &r)) {
                sum += r;
                ++counted;
            }
        }
        // Channels that are flat are left out of the average, so sound on one side only is judged
        // by that side. If no lag yields a value, for instance with a flat shadow, the result is
        // 0.
        if (!counted) continue;
        const double value = sum / counted;
        if (!any || value > best) best = value;
        any = true;
    }
    return any ? float(best) : 0.0f;
}

// Gain calibration for a shadow that tracks the console mix at another level.
// True when the analysis was used for calibration (no judgement).
bool calibrate(ShadowVerifier& v, float corr, float ratio) {
    if (v.calibrated || corr < 0.7f || ratio < 0.2f || ratio > 5.0f) return false;
    // Levels already within 15 percent need no new gain and go on to normal judgement.
    if (ratio >= 0.85f && ratio <= 1.15f) return false;
    if (v.cal_count >= 6) return false;
    // Holds the latest three ratios in rotation; after six tries without agreement calibration
    // stops and windows are judged as they are.
    v.cal_ratio[v.cal_count % 3] = ratio;
    ++v.cal_count;
    if (v.cal_count >= 3) {
        const float mean = (v.cal_ratio[0] + v.cal_ratio[1] + v.cal_ratio[2]) / 3.0f;
        bool close = true;
        // All three must lie within 10 percent of their mean. Ratios 1.9, 2.0 and 2.1 have mean
        // 2.0 and pass, so a gain of 1 becomes 0.5.
        for (float r : v.cal_ratio) close = close && std::fabs(r - mean) <= 0.1f * mean;
        if (close) {
            float g = v.gain / mean;
            v.gain = g < 0.25f ? 0.25f : g > 4.0f ? 4.0f : g;
            v.calibrated = 1;
            v.bad = 0;
        }
    }
    return true;
}

int analyse(ShadowVerifier& v) {
    // Starts the next window from empty, so windows do not overlap and the history index stays in
    // range.
    v.hist_len = 0;
    const double level = (mean_of(v.hist_console, 0, k_hist, 0) + mean_of(v.hist_console, 0, k_hist, 1)) * 0.5;
    // Near silence says nothing about the match and leaves all counters as they were. It also
    // keeps the division below away from zero.
    if (level < k_quiet_level) return 0;
    const double shadow = (mean_of(v.hist_shadow, 0, k_hist, 0) + mean_of(v.hist_shadow, 0, k_hist, 1)) * 0.5;
    const float ratio = float(shadow / level);
    const float corr = correlation(v);
    v.last_corr = corr;
    v.last_ratio = ratio;
    if (calibrate(v, corr, ratio)) return 0;
    const bool level_ok = ratio >= 0.55f && ratio <= 1.6f;
    const bool good = level_ok && corr >= 0.5f;
    v.low_corr = level_ok && corr < 0.5f;
    if (v.proven) {
        // While proven, a good window takes back one bad one: bad, bad, good, bad, bad counts 1,
        // 2, 1, 2, 3 and withdraws the proof.
        if (good) {
            if (v.bad) --v.bad;
        } else if (++v.bad >= 3) {
            std::snprintf(v.reason, sizeof v.reason,
                          "shadow/canon correlation %.2f, level ratio %.2f (driver variant or unsupported feature)",
                          double(corr), double(ratio));
            v.proven = 0;
            v.good = 0;
            v.bad = 0;
            // Each withdrawal doubles the run of good windows needed to return, 1, 2, 4, 8 and
            // then 16 at most, which damps switching back and forth.
            v.good_required = v.good_required * 2 > 16 ? 16 : v.good_required * 2;
            ++v.reverts;
        }
    } else if (good) {
        if (++v.good >= v.good_required) {
            v.proven = 1;
            v.bad = 0;
        }
    } else {
        // Before proof the good windows must be consecutive; one bad window restarts the count.
        v.good = 0;
    }
    return good ? 1 : 2;
}

float catmull_rom(const ShadowVoiceTap& t) {
    // Interpolates between p1 and p2: x = 0 gives exactly p1 and x = 1 would give p2. The curve
    // can overshoot its samples, so to_pcm has to clamp.
    const float p0 = t.s[0], p1 = t.s[1], p2 = t.s[2], p3 = t.s[3], x = t.frac;
    return p1 + x * (0.5f * p2 - 0.5f * p0) + x * x * (p0 - 2.5f * p1 + 2.0f * p2 - 0.5f * p3) +
           x * x * x * (-0.5f * p0 + 1.5f * p1 - 1.5f * p2 + 0.5f * p3);
}

void mix_shadow(int n, float gain) {
    for (int i = 0; i < n; ++i) {
        const ShadowTapFrame& f = s_shadow_tap[i];
        if (!f.spu_enable) {
            s_shadow_l[i] = s_shadow_r[i] = 0.0f;
            continue;
        }
        float l = 0.0f, r = 0.0f;
        for (const ShadowVoiceTap& t : f.voices) {
            if (!t.valid) continue;
            // The tap holds volumes halved, so they are divided by 16384 where the envelope is
            // divided by 32768. Only voices are summed here, without reverb or CD input.
            const float c = catmull_rom(t) * (float(t.env) / 32768.0f);
            l += c * (float(t.vol_left_half) / 16384.0f);
            r += c * (float(t.vol_right_half) / 16384.0f);
        }
        const float k = gain / 32768.0f;
        s_shadow_l[i] = l * (float(f.main_left_half) / 16384.0f) * k;
        s_shadow_r[i] = r * (float(f.main_right_half) / 16384.0f) * k;
    }
}

int16_t to_pcm(float v) {
    // The limits are tested before the cast, because converting an out-of-range float to int16_t
    // is undefined. An input of 1.0 scales to 32768 and comes out as 32767.
    const float s = v * 32768.0f;
    if (s <= -32768.0f) return -32768;
    if (s >= 32767.0f) return 32767;
    return int16_t(s);
}

void set_info_from_verifier(void) {
    s_info.enabled = 1;
    s_info.proven = s_verifier.proven;
    s_info.reverts = s_verifier.reverts;
    s_info.last_corr = s_verifier.last_corr;
    s_info.last_ratio = s_verifier.last_ratio;
    s_info.gain = s_verifier.gain;
}

}  // namespace

namespace Kelvane {

bool spu_shadow_tap_active(void) { return s_shadow_tap_on; }

void spu_shadow_tap_begin(void) { s_shadow_tap_frame = 0; }

void spu_shadow_tap_frame(int32_t main_left, int32_t main_right, bool spu_enabled, int voice_count) {
    if (s_shadow_tap_frame >= k_spu_block_frames) return;
    ShadowTapFrame& f = s_shadow_tap[s_shadow_tap_frame++];
    // Clears valid for all voices, so those skipped below stay out of the mix instead of showing
    // an older frame.
    std::memset(&f, 0, sizeof f);
    f.main_left_half = int16_t(main_left / 2);
    f.main_right_half = int16_t(main_right / 2);
    f.spu_enable = spu_enabled ? 1 : 0;
    if (!spu_enabled) return;
    for (int k = 0; k < voice_count && k < k_spu_all_voices; ++k) {
        const SpuVoice& v = g_spu.voices[k];
        if (!v.state) continue;
        ShadowVoiceTap& t = f.voices[k];
        // block_pos can be 28, one past the block. Neighbours outside the block repeat the edge
        // sample: position 0 takes indices 0, 0, 1, 2 and position 27 takes 26, 27, 27, 27.
        const int p = v.block_pos > 27 ? 27 : v.block_pos;
        for (int j = 0; j < 4; ++j) {
            int idx = p - 1 + j;
            idx = idx < 0 ? 0 : idx > 27 ? 27 : idx;
            t.s[j] = v.decoded[idx];
        }
        t.frac = float(v.pitch_counter) / 4096.0f;
        t.env = v.env_level;
        t.vol_left_half = int16_t(spu_volume_current(spu_voice_reg(k, 0), g_spu.sweep_voice_env[k][0]) / 2);
        t.vol_right_half = int16_t(spu_volume_current(spu_voice_reg(k, 1), g_spu.sweep_voice_env[k][1]) / 2);
        t.valid = 1;
    }
}

}  // namespace Kelvane

using namespace Kelvane;

extern "C" void shadow_verifier_init(ShadowVerifier* v) {
    if (!v) return;
    std::memset(v, 0, sizeof *v);
    v->gain = 1.0f;
    // Must not be zero, since analyse doubles it after each withdrawal and zero would never grow.
    v->good_required = 1;
}

extern "C" int shadow_verifier_judge(ShadowVerifier* v, float cl, float cr, float sl, float sr) {
    v->env_console[0] += (std::fabs(cl) - v->env_console[0]) * k_env_rate;
    v->env_console[1] += (std::fabs(cr) - v->env_console[1]) * k_env_rate;
    v->env_shadow[0] += (std::fabs(sl) - v->env_shadow[0]) * k_env_rate;
    v->env_shadow[1] += (std::fabs(sr) - v->env_shadow[1]) * k_env_rate;
    // Envelopes follow every sample, but only each 64th is stored. The result stays 0 until 1024
    // points are in.
    if (++v->decim < 64) return 0;
    v->decim = 0;
    v->hist_console[v->hist_len][0] = v->env_console[0];
    v->hist_console[v->hist_len][1] = v->env_console[1];
    v->hist_shadow[v->hist_len][0] = v->env_shadow[0];
    v->hist_shadow[v->hist_len][1] = v->env_shadow[1];
    if (++v->hist_len < k_hist) return 0;
    return analyse(*v);
}

extern "C" void spu_shadow_set_enabled(int flag) {
    s_cfg = flag ? 1 : 0;
    s_enabled = -1;
    s_info.enabled = uint32_t(resolve());
}

extern "C" int spu_shadow_enabled(void) { return resolve(); }

extern "C" void spu_shadow_reset(void) {
    s_cd_bypass = 0;
    s_cd_consumed = 0;
    shadow_verifier_init(&s_verifier);
    s_info = {};
    s_info.enabled = uint32_t(resolve());
    s_info.gain = 1.0f;
    s_shadow_tap_frame = 0;
}

extern "C" void spu_shadow_power_on_reset(void) { spu_shadow_reset(); }

extern "C" const ShadowTapFrame* spu_shadow_tap_buffer(void) { return s_shadow_tap; }
extern "C" int spu_shadow_tap_count(void) { return s_shadow_tap_frame; }

extern "C" void spu_shadow_get_info(ShadowInfo* dest) {
    if (dest) *dest = s_info;
}

extern "C" void spu_shadow_process(int16_t* block, int frames) {
    if (!resolve() || !block || frames <= 0) return;

    // Frames pushed minus frames still queued, so 1000 pushed with 200 queued means 800 consumed.
    // A change since the last block shows that CD audio went into the mix even if the queue is now
    // empty.
    const uint64_t consumed = g_spu_stats.cd_push_frames - g_spu.cd_frame_count;
    const bool cd_playing =
        (g_spu.regs[SPU_R_SPUCNT] & 1) && (consumed != s_cd_consumed || g_spu.cd_frame_count != 0);
    s_cd_consumed = consumed;
    if (cd_playing) {
        if (!s_cd_bypass) {
            s_cd_bypass = 1;
            shadow_verifier_init(&s_verifier);
            s_info.proven = 0;
            s_info.last_corr = 0.0f;
            s_info.last_ratio = 0.0f;
            s_info.gain = 1.0f;
            std::snprintf(s_info.reason, sizeof s_info.reason, "%s", "CD/XA input uses the complete canonical mix");
            std::fprintf(stderr, "[spu_shadow] CD/XA input: canonical mix immediately\n");
        }
        return;
    }
    s_cd_bypass = 0;

    // Frames without a tap cannot be rebuilt and keep the console mix.
    const int n = frames < s_shadow_tap_frame ? frames : s_shadow_tap_frame;
    mix_shadow(n, s_verifier.gain);
    const uint8_t was_proven = s_verifier.proven;
    // Judging has to come before the overwrite below, because block still holds the console mix
    // here. A gain calibrated in this loop takes effect with the next block.
    for (int i = 0; i < n; ++i)
        shadow_verifier_judge(&s_verifier, float(block[i * 2]) / 32768.0f, float(block[i * 2 + 1]) / 32768.0f,
                              s_shadow_l[i], s_shadow_r[i]);
    set_info_from_verifier();
    if (was_proven && !s_verifier.proven && s_verifier.reason[0]) {
        std::memcpy(s_info.reason, s_verifier.reason, sizeof s_info.reason);
        std::fprintf(stderr, "[spu_shadow] DEGRADED: reverting to canon SPU mix \xE2\x80\x94 %s\n", s_verifier.reason);
        s_verifier.reason[0] = '\0';
    }
    if (!s_verifier.proven) return;
    for (int i = 0; i < n; ++i) {
        block[i * 2] = to_pcm(s_shadow_l[i]);
        block[i * 2 + 1] = to_pcm(s_shadow_r[i]);
    }
}
