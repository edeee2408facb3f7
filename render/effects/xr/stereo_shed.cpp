// The stereo shed policy: a streak of skipped pairs bounded by count and time,
// a probe pair at its end, and hysteresis so it does not flap at the budget.
#include "render/effects/xr/stereo_shed.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "runtime/host/env.h"

namespace {

constexpr EnvFlag k_shed_env{"PSX_STEREO_SHED", ENV_NONZERO, -1};

// A set switch as a number; `bad` when the text is not one.
bool env_number(const char* name, double bad, double* out) {
    if (!env_text(name)) return false;
    *out = env_real(name, bad, -HUGE_VAL, HUGE_VAL, ENV_BASE_PREFIX);
    return true;
}

double clamp(double v, double lo, double hi) { return v < lo ? lo : v > hi ? hi : v; }

uint64_t since(uint64_t now, uint64_t start) { return now >= start ? now - start : 0; }

void end_streak(StereoShedPolicy* p) {
    p->streaking = 0;
    p->streak_sheds = 0;
}

}  // namespace

extern "C" void stereo_shed_policy_init(StereoShedPolicy* p) {
    if (!p) return;
    std::memset(p, 0, sizeof *p);
    p->enabled = 1;
    p->probe_ms = 250.0;
    p->max_streak = 8;
    p->hysteresis = 0.9;
}

extern "C" void stereo_shed_policy_configure_from_env(StereoShedPolicy* p) {
    if (!p) return;
    const int on = k_shed_env.get();
    if (on >= 0) p->enabled = on;
    double v = 0.0;
    if (env_number("PSX_STEREO_SHED_PROBE_MS", 10.0, &v)) p->probe_ms = clamp(v, 10.0, 5000.0);
    if (env_text("PSX_STEREO_SHED_MAX_STREAK")) {
        const int64_t n = env_int("PSX_STEREO_SHED_MAX_STREAK", 0, INT64_MIN, INT64_MAX, ENV_BASE_PREFIX);
        p->max_streak = n < 2 ? 1u : n > 240 ? 240u : uint32_t(n);
    }
    if (env_number("PSX_STEREO_SHED_HYSTERESIS", 0.5, &v)) p->hysteresis = clamp(v, 0.5, 1.0);
}

extern "C" void stereo_shed_policy_set_budget(StereoShedPolicy* p, double ms) {
    if (p) p->budget_ms = ms > 0.0 ? ms : 0.0;
}

extern "C" void stereo_shed_policy_reset(StereoShedPolicy* p) {
    if (!p) return;
    p->streak_start_ms = 0;
    p->pairs = 0;
    p->avg_ms = 0.0;
    p->streaking = 0;
    p->probe = 0;
    p->streak_sheds = 0;
}

extern "C" int stereo_shed_policy_should_shed(StereoShedPolicy* p, uint64_t now_ms) {
    if (!p || !p->enabled) return 0;
    if (p->avg_ms > p->budget_ms) {
        if (!p->streaking) {
            p->streaking = 1;
            p->streak_sheds = 0;
            p->streak_start_ms = now_ms;
        }
    } else if (p->avg_ms < p->budget_ms * p->hysteresis) {
        end_streak(p);
        return 0;
    } else if (!p->streaking) {
        return 0;
    }
    const double probe_whole = std::trunc(p->probe_ms);
    if (p->streak_sheds < p->max_streak && double(since(now_ms, p->streak_start_ms)) < probe_whole) {
        ++p->streak_sheds;
        ++p->total_sheds;
        return 1;
    }
    p->probe = 1;
    p->streak_sheds = 0;
    p->streak_start_ms = now_ms;
    return 0;
}

extern "C" void stereo_shed_policy_note_pair(StereoShedPolicy* p, double pair_ms, uint64_t now_ms, int rendered) {
    if (!p) return;
    const double x = pair_ms > 0.0 ? pair_ms : 0.0;
    if (p->probe) {
        p->probe = 0;
        p->avg_ms = x;
        if (x <= p->budget_ms) end_streak(p);
    } else {
        p->avg_ms = p->pairs == 0 ? x : 0.1 * x + 0.9 * p->avg_ms;
    }
    ++p->pairs;
    if (rendered) {
        p->last_pair_ms = now_ms;
        p->has_pair = 1;
    }
}

extern "C" uint32_t stereo_shed_policy_streak_sheds(const StereoShedPolicy* p) { return p ? p->streak_sheds : 0; }

extern "C" uint32_t stereo_shed_policy_streak_ms(const StereoShedPolicy* p, uint64_t now_ms) {
    if (!p || !p->streaking || now_ms < p->streak_start_ms) return 0;
    const uint64_t d = now_ms - p->streak_start_ms;
    return d > 0xFFFFFFFFull ? 0xFFFFFFFFu : uint32_t(d);
}

extern "C" double stereo_shed_policy_avg_ms(const StereoShedPolicy* p) { return p ? p->avg_ms : 0.0; }

extern "C" uint64_t stereo_shed_policy_pair_age_ms(const StereoShedPolicy* p, uint64_t now_ms) {
    if (!p || !p->has_pair) return 0;
    return since(now_ms, p->last_pair_ms);
}
