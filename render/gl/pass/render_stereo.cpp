// Stereo eye pairs on the emulation thread: admission, the shed decision, the
// two eye transactions from one checkpoint, publishing and the statistics; and
// the capture pair that reads both eyes back for the mod instead.
#include "render/gl/pass/render_stereo.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "render/effects/xr/stereo_shed.h"
#include "render/gl/pass/pass_diag.h"
#include "runtime/core/memory/memory.h"
#include "runtime/core/timing/cycles.h"
#include "runtime/core/timing/video_timing.h"
#include "runtime/diag/hooks.h"
#include "runtime/gpu/pass/render_pass_internal.h"
#include "runtime/host/env.h"
#include "runtime/host/host_profile.h"

namespace {

// Draws two eyes as separate transactions that must start from the same guest cycle and store
// count, then publishes them as a pair or reads them back into the caller's memory. Both entry
// points share s_pair, whose busy flag keeps one from running inside the other. A published pair
// first passes the argument checks and the shed policy, and its measured time goes back to that
// policy to decide about later pairs. The renderer operations and the clock are reached through
// replaceable pointers.
constexpr double k_cycles_per_ms = 33868.8;

// Filled by position, so the order must follow the fields of RenderStereoGlSide.
const RenderStereoGlSide k_renderer_side = {
    gl_renderer_stereo_stage_reset,
    gl_renderer_stereo_publish,
    gl_renderer_stereo_stage_readback_pair,
    gl_renderer_stereo_set_presentation,
};
// Never null, because the setter puts the default back; callers use it without a check.
const RenderStereoGlSide* s_side = &k_renderer_side;
uint64_t (*s_clock)(void) = psx_host_mono_ms;

// Carries the eye number through the single user pointer of a transaction. It lives on the stack
// of psx_mod_render_stereo.
struct StereoEyeCall {
    StereoEyeDrawFn fn;
    void* user;
    int eye;
};

struct PairState {
    StereoPairStats stats;
    int pair_busy;
    StereoShedPolicy shed;
    // While 0, the next pair records its period and size without counting a budget reset.
    int shed_geom_valid;
    uint32_t shed_period;
    uint32_t shed_w, shed_h;
    double shed_xr_budget_ms;
    int has_prev_ms;
    uint64_t prev_ms;
};
PairState s_pair;

// The environment budget, read once; 0 when unset or outside (0, 1000).
double env_budget_ms(void) {
    static uint32_t generation = 0;
    static double value = 0.0;
    const uint32_t g = g_env_generation.load(std::memory_order_acquire);
    // The cached value is read again only when the environment generation has changed.
    if (generation != g) {
        generation = g;
        // nextafter moves both bounds one step inward, so exactly 0 and exactly 1000 are outside.
        value = env_real("PSX_STEREO_SHED_BUDGET_MS", 0.0, std::nextafter(0.0, 1.0), std::nextafter(1000.0, 0.0),
                         ENV_BASE_PREFIX);
    }
    return value;
}

int stereo_eye_draw(CPUState* cpu, void* user, uint32_t) {
    const StereoEyeCall* call = static_cast<const StereoEyeCall*>(user);
    return call->fn(cpu, call->user, call->eye);
}

bool rect_fits(const RenderPassRequest* r) {
    // The size is tested first, so the fields of a structure that is too short are not read.
    return r->struct_size >= RENDER_PASS_REQUEST_MIN_SIZE && r->w != 0 && r->h != 0 && r->x + r->w <= 1024 &&
           r->y + r->h <= 512;
}

RenderPassRequest eye_request(const RenderPassRequest* r) {
    RenderPassRequest e{};
    e.struct_size = RENDER_PASS_REQUEST_MIN_SIZE;
    // The caller's field holds the pair period here, which must not reach the eye transaction as
    // an alpha.
    e.alpha_q16 = 0;
    e.x = r->x;
    e.y = r->y;
    e.w = r->w;
    e.h = r->h;
    return e;
}

// The streak-ended line once per streak: when the policy stops shedding, by a
// falling average or by a probe measured within the budget.
void note_shedding(int now_shedding) {
    StereoPairStats& st = s_pair.stats;
    if (st.shedding && !now_shedding)
        std::fprintf(stderr, "kelvane: stereo shed streak ended after %llu skipped, %u ms\n",
                     (unsigned long long)st.shed_streak, st.shed_streak_ms);
    st.shedding = now_shedding;
}

uint32_t us_between(uint64_t t0, uint64_t t1) { return trace_ticks_to_us(t1 - t0); }

}  // namespace

// The environment wins over the mod's budget, and the mod's over the derived one.
extern "C" double shed_budget_ms(uint32_t period, uint32_t* source) {
    const double env = env_budget_ms();
    uint32_t src = 0;
    double ms;
    if (env > 0.0) {
        ms = env;
        src = 2;
    } else if (s_pair.shed_xr_budget_ms > 0.0) {
        ms = s_pair.shed_xr_budget_ms;
        src = 1;
    } else {
        // 80% of the guest time the period covers: with 564480 cycles per vblank and a period of
        // 2, about 26.67 ms.
        ms = double(g_psx_vblank_cycles) * double(period) / k_cycles_per_ms * 0.8;
    }
    if (source) *source = src;
    return ms;
}

extern "C" double psx_mod_stereo_set_budget_ms(double ms) {
    // NaN fails both comparisons and so clears the budget too. The change takes effect at the next
    // pair.
    s_pair.shed_xr_budget_ms = ms > 0.0 && ms < 1000.0 ? ms : 0.0;
    return ms;
}

// Drops the mod's budget but not the environment's. Clearing the geometry flag keeps the next pair
// from counting the same reset twice.
extern "C" void psx_mod_stereo_reset_budget(void) {
    stereo_shed_policy_reset(&s_pair.shed);
    s_pair.shed_geom_valid = 0;
    s_pair.shed_xr_budget_ms = 0.0;
    ++s_pair.stats.budget_resets;
}

extern "C" int psx_mod_set_stereo_presentation(int mode) {
    if (mode != 0 && mode != 1) return 0;
    return s_side->set_presentation(mode);
}

extern "C" int render_pass_stereo_pair_fresh(uint64_t pair_cycle, uint64_t now, uint64_t cycles_per_vblank) {
    // The first test keeps the unsigned subtraction from wrapping. At 100 cycles per vblank, a
    // pair from cycle 1000 is fresh up to and including 3400.
    return now >= pair_cycle && now - pair_cycle <= 24 * cycles_per_vblank ? 1 : 0;
}

extern "C" int render_stereo_pair_busy(void) { return s_pair.pair_busy; }

extern "C" void render_stereo_pair_stats(StereoPairStats* out) {
    if (out) *out = s_pair.stats;
}

// Returns 1 only when a new pair was published; a refused, shed or failed attempt returns 0.
extern "C" int psx_mod_render_stereo(CPUState* cpu, const RenderPassRequest* request, StereoEyeDrawFn eye_draw,
                                     void* user) {
    // A nested call leaves before it is counted or touches the statistics of the running pair.
    if (s_pair.pair_busy) return 0;
    StereoPairStats& st = s_pair.stats;
    RenderStereoStats* eyes = render_pass_eye_stats();
    // The attempt number doubles as the id of the published pair. It starts at 1, which leaves 0
    // free for no pair.
    const uint64_t attempt = ++st.attempts;
    eyes->last_eye = -1;

    if (!request || !cpu || !eye_draw || !rect_fits(request) || request->alpha_q16 < 1 || request->alpha_q16 > 8) {
        ++st.refused;
        eyes->last_failure = "arguments";
        return 0;
    }
    if (transaction_status(1) != 0) {
        ++st.refused;
        eyes->last_failure = "status";
        return 0;
    }
    const uint32_t period = request->alpha_q16;

    // Remembers whether this call opened the trace frame, since only then may it commit it.
    const int opened = psx_frame_trace_enabled() ? psx_frame_trace_open() : 0;
    const bool traced = psx_frame_trace_enabled();
    const uint64_t now_ms = s_clock();
    if (traced) {
        // The time since the previous attempt counts as guest simulation, left out on the first
        // attempt or if the clock went back.
        if (s_pair.has_prev_ms && now_ms >= s_pair.prev_ms)
            psx_frame_trace_add(FRAME_STAGE_GUEST_SIM, uint32_t((now_ms - s_pair.prev_ms) * 1000u));
    }
    s_pair.prev_ms = now_ms;
    s_pair.has_prev_ms = 1;
    if (traced) psx_frame_trace_attempt(attempt, 0, 0);

    uint32_t source = 0;
    const double budget = shed_budget_ms(period, &source);
    st.budget_ms = budget;
    st.budget_source = source;
    // Pair costs measured at another period or size say nothing about this one, so the policy
    // starts over.
    if (!s_pair.shed_geom_valid || s_pair.shed_period != period || s_pair.shed_w != request->w ||
        s_pair.shed_h != request->h) {
        if (s_pair.shed_geom_valid) ++st.budget_resets;
        s_pair.shed_geom_valid = 1;
        s_pair.shed_period = period;
        s_pair.shed_w = request->w;
        s_pair.shed_h = request->h;
        stereo_shed_policy_reset(&s_pair.shed);
    }
    // Set on every attempt before the shed question, because the mod or the environment may have
    // changed the budget since.
    stereo_shed_policy_set_budget(&s_pair.shed, budget);

    // Nothing is staged or marked busy yet, so a shed attempt can return directly.
    if (stereo_shed_policy_should_shed(&s_pair.shed, now_ms)) {
        ++st.shed;
        ++st.stale_frames;
        st.shed_streak = stereo_shed_policy_streak_sheds(&s_pair.shed);
        if (st.shed_streak > st.shed_streak_max) st.shed_streak_max = st.shed_streak;
        st.shed_streak_ms = stereo_shed_policy_streak_ms(&s_pair.shed, now_ms);
        st.shedding = 1;
        if (traced) {
            psx_frame_trace_attempt(attempt, uint32_t(st.shed_streak), st.shed_streak_ms);
            psx_frame_trace_flag(FRAME_FLAG_STALE | FRAME_FLAG_SHED);
        }
        if (opened) psx_frame_trace_commit();
        return 0;
    }
    // A pair let through as a probe can still belong to a running streak, so the flag follows the
    // policy and not the fact that this pair is drawn.
    note_shedding(s_pair.shed.streaking);

    // Comes before the counter is read, so that cycle0 includes the flushed cycles.
    render_pass_flush_overlay_cycles();
    const uint64_t cycle0 = psx_get_cycle_count();
    const uint64_t stores0 = g_guest_store_count;
    const uint64_t mismatch0 = g_render_pass.stats.verify_mismatch;
    const uint64_t aborted0 = g_render_pass.stats.aborted;
    eyes->last_failure = nullptr;
    std::memset(eyes->eye_cycles, 0, sizeof eyes->eye_cycles);
    std::memset(eyes->eye_hashes, 0, sizeof eyes->eye_hashes);
    s_side->stage_reset();
    const RenderPassRequest req = eye_request(request);
    // There is no return from here until the flag is cleared at the end; an early one would block
    // all later pairs.
    s_pair.pair_busy = 1;
    render_pass_pair_prepare();
    const uint64_t t0 = render_pass_ticks();

    StereoEyeCall call{eye_draw, user, 0};
    for (int eye = 0; eye < 2 && !eyes->last_failure; ++eye) {
        eyes->last_eye = eye;
        // If the first eye left the guest clock or memory changed, the second would show a
        // different moment.
        if (psx_get_cycle_count() != cycle0 || g_guest_store_count != stores0) {
            eyes->last_failure = "checkpoint_changed";
            break;
        }
        call.eye = eye;
        eyes->last_failure = nullptr;
        if (!render_transaction(cpu, &req, stereo_eye_draw, &call, eye)) {
            // A reason set inside the transaction is kept. Otherwise the abort counter tells an
            // aborted eye from a refused or discarded one.
            const char* why = eyes->last_failure;
            if (!why) why = g_render_pass.stats.aborted != aborted0 ? "eye_abort" : "eye_refused_or_discarded";
            eyes->last_failure = why;
        }
    }
    // Two finished eyes are still rejected if they ran different cycle counts. Hashes are compared
    // only while verification is on.
    if (!eyes->last_failure &&
        (g_render_pass.stats.verify_mismatch != mismatch0 || eyes->eye_cycles[0] != eyes->eye_cycles[1] ||
         (render_pass_verification_enabled() && eyes->eye_hashes[0] != eyes->eye_hashes[1])))
        eyes->last_failure = "eye_checkpoint_mismatch";

    const uint64_t t1 = render_pass_ticks();
    const uint64_t freq = host_display_perf_frequency();
    st.last_pair_ms = freq ? double(t1 - t0) * 1000.0 / double(freq) : 0.0;

    int result = 0;
    if (!eyes->last_failure) {
        if (s_side->publish(attempt, cycle0, eyes->eye_view)) {
            ++st.pairs;
            st.last_pair_id = attempt;
            st.last_guest_cycle = cycle0;
            result = 1;
        } else {
            eyes->last_failure = "pair_publish";
        }
    }
    // Records the last good pair as the retained one and clears the stage, so half a pair cannot
    // linger there.
    if (!result) {
        ++st.failed;
        st.last_failed_attempt = attempt;
        st.last_failed_eye = eyes->last_eye;
        st.retained_pair_id = st.last_pair_id;
        st.last_failed_reason = eyes->last_failure;
        s_side->stage_reset();
    }

    const uint64_t end_ms = s_clock();
    // Failed pairs are reported too. This must precede the average, the age and the streak state
    // read below.
    stereo_shed_policy_note_pair(&s_pair.shed, st.last_pair_ms, end_ms, result);
    st.avg_pair_ms = stereo_shed_policy_avg_ms(&s_pair.shed);
    st.last_pair_age_ms = stereo_shed_policy_pair_age_ms(&s_pair.shed, end_ms);
    note_shedding(s_pair.shed.streaking);
    if (!result) ++st.stale_frames;

    if (traced) {
        psx_frame_trace_add(FRAME_STAGE_PAIR_TOTAL, us_between(t0, t1));
        if (result) psx_frame_trace_result(1, attempt, -1, nullptr);
        else psx_frame_trace_result(0, 0, eyes->last_eye, eyes->last_failure);
    }
    if (opened) psx_frame_trace_commit();
    s_pair.pair_busy = 0;
    return result;
}

// Bypasses the shed policy and the pair statistics; only the busy flag and the stage are shared
// with published pairs.
extern "C" int psx_mod_render_capture_rgba_pair(CPUState* cpu, const RenderPassRequest* request, RenderPassDrawFn draw,
                                                void* left, void* right, void* output, uint64_t output_bytes) {
    // Eight bytes per pixel cover two RGBA eyes: 320 x 240 needs 614400 bytes.
    if (!cpu || !request || !draw || !left || !right || !output || s_pair.pair_busy || !rect_fits(request) ||
        output_bytes < uint64_t(request->w) * request->h * 8 || transaction_status(1) != 0)
        return 0;
    render_pass_flush_overlay_cycles();
    const uint64_t t0 = render_pass_ticks();
    s_pair.pair_busy = 1;
    render_pass_pair_prepare();
    s_side->stage_reset();
    const RenderPassRequest req = eye_request(request);
    render_pass_set_pair_mode(1, 1);
    render_pass_clear_baseline();
    const uint64_t cycle0 = psx_get_cycle_count();
    const uint64_t stores0 = g_guest_store_count;

    const int left_ok = render_transaction(cpu, &req, draw, left, 0);
    // A baseline kept from the left eye no longer matches once the cycle or store count has moved,
    // so the right eye must not use it.
    if (psx_get_cycle_count() != cycle0 || g_guest_store_count != stores0) render_pass_clear_baseline();
    const int right_ok = left_ok ? render_transaction(cpu, &req, draw, right, 1) : 0;

    // Runs after a failed eye as well, so that later transactions do not inherit the pair mode.
    render_pass_set_pair_mode(0, 0);
    render_pass_clear_baseline();
    const uint64_t t1 = render_pass_ticks();
    psx_frame_trace_add(FRAME_STAGE_HUD_DRAW, us_between(t0, t1));
    const int result = left_ok && right_ok ? s_side->readback_pair(request->w, request->h, output) : 0;
    const uint64_t t2 = render_pass_ticks();
    psx_frame_trace_add(FRAME_STAGE_HUD_READBACK, us_between(t1, t2));
    // Cleared even on success, since the output buffer is the only result and nothing is
    // published.
    s_side->stage_reset();
    s_pair.pair_busy = 0;
    psx_frame_trace_add(FRAME_STAGE_HUD_CAPTURE, us_between(t0, t2));
    return result;
}

extern "C" void render_stereo_set_gl_side(const RenderStereoGlSide* side) {
    // Only the pointer is kept, so the table must outlive its use here.
    s_side = side ? side : &k_renderer_side;
}

extern "C" void render_stereo_set_clock(uint64_t (*clock)(void)) { s_clock = clock ? clock : psx_host_mono_ms; }

// Leaves the mod's budget, the busy flag, the renderer side and the clock as they are.
extern "C" void render_stereo_reset_session(void) {
    s_pair.stats = StereoPairStats{};
    // 0 is the left eye, so -1 stands for no failed eye.
    s_pair.stats.last_failed_eye = -1;
    stereo_shed_policy_init(&s_pair.shed);
    stereo_shed_policy_configure_from_env(&s_pair.shed);
    stereo_shed_policy_reset(&s_pair.shed);
    s_pair.shed_geom_valid = 0;
    s_pair.shed_period = 0;
    s_pair.shed_w = s_pair.shed_h = 0;
    s_pair.has_prev_ms = 0;
    s_pair.prev_ms = 0;
}

// Clears everything, including the mod's budget and the busy flag, and restores the default
// renderer side and clock. Policy settings from the environment are applied by the session reset,
// not here.
extern "C" void render_stereo_power_on_reset(void) {
    s_pair = PairState{};
    s_pair.stats.last_failed_eye = -1;
    stereo_shed_policy_init(&s_pair.shed);
    s_side = &k_renderer_side;
    s_clock = psx_host_mono_ms;
}
