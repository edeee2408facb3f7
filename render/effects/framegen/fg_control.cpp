// Frame generation's outward interface: switching and method, the rates, the
// holds dynamic resolution asks for, the GTE sources of the GPU side, the
// counters and the diagnostic JSON.
#include "render/effects/framegen/fg_control.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "render/effects/framegen/fg_capture.h"
#include "render/effects/framegen/fg_fit.h"
#include "render/effects/framegen/fg_pacing.h"
#include "render/effects/framegen/fg_replay.h"
#include "render/effects/framegen/fg_reproject.h"
#include "render/effects/framegen/fg_state.h"
#include "render/effects/framegen/fg_tick.h"
#include "render/gl/gl_state.h"
#include "render/gl/present/gl_swap.h"
#include "render/gl/thread/gl_rt_backend.h"
#include "render/gl/thread/gl_rth.h"
#include "render/gl/thread/rt_ring.h"
#include "runtime/host/env.h"

// Holds frame generation's shared state and counters, and lets the rest of the program switch it,
// feed it and read it. The switching calls first acquire the context through gl_rth_acquire, then
// change the flags, free GL objects that are no longer needed and restart the capture. Triangle
// sources travel the other way, as records put into the render thread's command ring. Rates, holds
// and statistics cross threads as atomics in g_fg.ctl, g_fg.plan and g_fg_stats, and the measured
// costs get a sequence counter so that count and time are read as a pair.
FgState g_fg;
FgStats g_fg_stats;

// The name is zeroed after deletion, so a second call does nothing. With the GL entry point not
// loaded, the name is still dropped without a delete. The texture and renderbuffer helpers below
// follow the same pattern.
void fg_del_fbo(GLuint* fb) {
    if (*fb && g_glDeleteFramebuffers) g_glDeleteFramebuffers(1, fb);
    *fb = 0;
}
void fg_del_tex(GLuint* t) {
    if (*t && g_glDeleteTextures) g_glDeleteTextures(1, t);
    *t = 0;
}
void fg_del_rb(GLuint* rb) {
    if (*rb && g_glDeleteRenderbuffers) g_glDeleteRenderbuffers(1, rb);
    *rb = 0;
}

namespace {

// Relaxed is enough where a value stands alone. Values that must agree with one another go through
// gen_cost_seq instead.
constexpr auto k_rel = std::memory_order_relaxed;

// Must run before a switching call touches GL objects or the capture, because both are otherwise
// in the render thread's hands.
void take(const char* reason) { gl_rth_acquire(reason); }

// Needs a current context. The recorded sizes and scales go to zero together with the names, so
// they cannot describe textures that are gone, and real_kept is cleared because the kept real
// frame lived in the texture deleted here.
void free_surfaces() {
    fg_del_fbo(&g_fg.surf.hr_fbo);
    fg_del_tex(&g_fg.surf.hr_tex);
    fg_del_rb(&g_fg.surf.hr_rb);
    g_fg.surf.hr_S = 0;
    fg_del_fbo(&g_fg.surf.w_fbo);
    fg_del_tex(&g_fg.surf.w_tex);
    fg_del_rb(&g_fg.surf.w_rb);
    g_fg.surf.w_S = g_fg.surf.w_w = 0;
    fg_del_fbo(&g_fg.real.fbo);
    fg_del_tex(&g_fg.real.tex);
    g_fg.real.w = g_fg.real.h = 0;
    g_fg.swap.real_kept = 0;
}

bool force_from_env() {
    // Read on every switch, unlike the cached switches.
    return env_flag("PSX_FRAME_GEN_FORCE", ENV_FIRST_1 | ENV_FRESH, 0) != 0;
}

// Falls back to the default for a stored rate of 1 or less. The comparison is also false for NaN,
// so the callers can divide by the result.
double guest_hz() {
    const double g = g_fg.ctl.guest_hz.load(k_rel);
    return g > 1.0 ? g : k_fg_default_guest_hz;
}

// Passing null to snprintf for %s is undefined, and several reason strings may be unset.
const char* text(const char* s) { return s ? s : ""; }

}  // namespace

void fg_gl_free(void) {
    free_surfaces();
    rp_free();
    // The four query names are deleted only when qok is 1. Names, indices and qok are then reset
    // in every case, so nothing refers to objects of the old context.
    if (g_fg.tick.qok == 1 && g_glDeleteQueries) g_glDeleteQueries(4, g_fg.tick.q);
    std::memset(g_fg.tick.q, 0, sizeof g_fg.tick.q);
    g_fg.tick.qok = -1;
    g_fg.tick.qh = g_fg.tick.qt = 0;
}

extern "C" {

int gl_renderer_frame_generation(void) { return g_fg.ctl.on.load(k_rel); }

int gl_renderer_frame_generation_method(void) { return g_fg.ctl.reproject.load(k_rel); }

// The acquire comes first because the deletes need the context and fg_capture_reset changes slots
// that belong to the render thread. The capture restarts on turning on as well as off, so frames
// from before the switch are not paired with later ones.
void gl_renderer_set_frame_generation(int on) {
    take("frame_generation");
    g_fg.ctl.on.store(on ? 1 : 0, k_rel);
    g_fg.ctl.force.store(force_from_env() ? 1 : 0, k_rel);
    // GL objects can be deleted only when a context exists. Without one the step is skipped, while
    // the flags and the capture still change.
    if (!on && g_gl_context.handle) {
        free_surfaces();
        rp_free();
    }
    fg_capture_reset();
}

int gl_renderer_set_frame_generation_method(int method) {
    take("frame_generation_method");
    // Any value other than 1 selects the method that is not reprojection.
    const int rep = method == 1 ? 1 : 0;
    const int was = g_fg.ctl.reproject.load(k_rel);
    if (rep == was) return rep;
    g_fg.ctl.reproject.store(rep, k_rel);
    // Reprojection's own resources are released only when leaving that method. Entering it
    // allocates nothing here.
    if (was && g_gl_context.handle) rp_free();
    fg_capture_reset();
    return rep;
}

// Packs 21 words, which is the 84 bytes of k_fg_source_payload: words 0 to 2 hold the keys, 3 to 8
// the x and y pairs, 9 to 17 the view positions and 18 to 20 the distances. For vertex 2, x lands
// in word 7, y in word 8 and the distance in word 20. The reader of the record must keep the same
// layout. If no ring space is handed out, the sources are dropped.
void gl_renderer_fg_source(const uint32_t* keys, const int32_t* view, const int32_t* dist, const int32_t* vx,
                           const int32_t* vy) {
    if (!g_fg.ctl.on.load(k_rel) || !rth_record_mode()) return;
    uint8_t* p = rt_cmd_begin(RT_OP_FG_SOURCE, 0, k_fg_source_payload);
    if (!p) return;
    int32_t w[21];
    for (int k = 0; k < 3; ++k) {
        w[k] = int32_t(keys[k]);
        w[3 + 2 * k] = vx[k];
        w[4 + 2 * k] = vy[k];
        w[18 + k] = dist[k];
    }
    for (int k = 0; k < 9; ++k) w[9 + k] = view[k];
    std::memcpy(p, w, sizeof w);
    rt_cmd_commit();
}

void gl_renderer_frame_gen_configure(double refresh_hz, double guest_hz_in) {
    g_fg.ctl.refresh_hz.exchange(refresh_hz);
    // A guest rate of 1 or less leaves the earlier rate in place, while the refresh rate is stored
    // as given. Readers of the refresh rate must therefore check it before dividing.
    if (guest_hz_in > 1.0) g_fg.ctl.guest_hz.exchange(guest_hz_in);
}

void gl_renderer_frame_gen_hold(int kind, double seconds) {
    const bool rep = g_fg.ctl.reproject.load(k_rel) != 0;
    if (!g_fg.ctl.on.load(k_rel) || (kind == 1 && rep)) return;
    g_fg.ctl.hold_reason.exchange(kind == 1 ? "dynres over budget" : "dynres stepped down");
    // Under reprojection a positive request is cut to 50 ms, so 0.2 s becomes 50,000,000 ns.
    if (rep && seconds > 0.05) seconds = 0.05;
    const uint64_t until = fg_now_ns() + (seconds > 0.0 ? uint64_t(seconds * 1e9) : 100000000ull);
    uint64_t cur = g_fg.ctl.hold_until.load();
    // A shorter hold never shortens a longer one.
    while (until > cur && !g_fg.ctl.hold_until.compare_exchange_weak(cur, until)) {
    }
}

void gl_renderer_frame_gen_counts(uint64_t* generated, uint64_t* real) {
    if (generated) *generated = g_fg_stats.generated.load(k_rel);
    if (real) *real = g_fg_stats.real_presents.load(k_rel);
}

// The sequence is odd while the two totals are being changed: 6 becomes 7, both totals move, then
// it becomes 8. This relies on a single writer, since two overlapping ones could make the number
// even in the middle of an update.
void fg_gen_cost_add(uint64_t ns) {
    g_fg_stats.gen_cost_seq.fetch_add(1, std::memory_order_acq_rel);
    g_fg_stats.gen_cost_ns.fetch_add(ns, std::memory_order_release);
    g_fg_stats.gen_measured.fetch_add(1, std::memory_order_release);
    g_fg_stats.gen_cost_seq.fetch_add(1, std::memory_order_acq_rel);
}

// Retries while the sequence is odd or has changed between the two reads, so measured and cost_ns
// belong to the same moment. The generated count is read afterwards and is not part of that
// snapshot. Any of the pointers may be null.
uint64_t gl_renderer_frame_gen_costs(uint64_t* generated, uint64_t* measured, uint64_t* cost_ns) {
    uint64_t m = 0, ns = 0;
    for (;;) {
        const uint64_t s0 = g_fg_stats.gen_cost_seq.load(std::memory_order_acquire);
        if (s0 & 1) continue;
        m = g_fg_stats.gen_measured.load(std::memory_order_acquire);
        ns = g_fg_stats.gen_cost_ns.load(std::memory_order_acquire);
        if (g_fg_stats.gen_cost_seq.load(std::memory_order_acquire) == s0) break;
    }
    if (generated) *generated = g_fg_stats.generated.load(k_rel);
    if (measured) *measured = m;
    if (cost_ns) *cost_ns = ns;
    return ns;
}

// The share of a flip period left for the real frame once the generated ones are paid for. It is
// 1.0, meaning no reduction, whenever generation is off, the flip takes fewer than two vblanks, or
// no cost has been measured yet.
double gl_renderer_frame_gen_real_share(void) {
    if (!g_fg.ctl.on.load(k_rel) || !gl_renderer_render_thread_active()) return 1.0;
    const int vb = g_fg.plan.flip_vb.load(k_rel);
    if (vb < 2) return 1.0;
    const double p = vb / guest_hz();
    const double rate = g_fg.ctl.refresh_hz.load(k_rel);
    if (!(p > 0.0) || !(rate > 0.0)) return 1.0;
    const int slots = fg_slots(p, rate);
    if (slots < 2) return 1.0;
    const double pub = g_fg.ctl.cost_ema_pub.load(k_rel);
    const double c = pub + g_fg.swap.cost_ema;
    if (!(pub > 0.0) || !(c > 0.0)) return 1.0;
    // Of the slots in a period, one is the real frame and the rest are generated. 15 percent of
    // the period is kept back. With p at 33.3 ms, 2 slots and c at 3 ms, the share is 0.85 - 0.09
    // = 0.76. With 4 slots and 6 ms it would be 0.31, which is raised to the floor of 0.35.
    const double share = (0.85 * p - c * (slots - 1)) / p;
    return share < 0.35 ? 0.35 : share > 1.0 ? 1.0 : share;
}

int gl_renderer_frame_gen_json(char* buf, size_t size) {
    if (!buf || !size) return 0;
    const uint64_t now = fg_now_ns();
    const double now_s = double(now) * 1e-9;
    const bool on = g_fg.ctl.on.load(k_rel) != 0;
    // fg_breaker_open returning true means generation may run, not that it is stopped. A breaker
    // that has not been set up counts as allowing it.
    const bool allowed = g_fg.pacing.brk_init == 0 || fg_breaker_open(&g_fg.pacing.brk, now_s);
    const int active = on && gl_renderer_render_thread_active() && allowed ? 1 : 0;
    // Only reads: the estimator, ceiling and breaker are the render thread's,
    // which sets them up on first use (a fresh estimator holds zeros).
    const FgCostEstimator* est = &g_fg.pacing.cost;
    const int ceiling = g_fg.pacing.ceil_init ? g_fg.pacing.ceil.current : k_fg_ceiling_max;
    const double breaker_s = fg_breaker_open(&g_fg.pacing.brk, now_s) ? 0.0 : g_fg.pacing.brk.open_until - now_s;
    const uint64_t until = g_fg.ctl.hold_until.load(k_rel);
    const double held_s = until > now ? double(until - now) * 1e-9 : 0.0;
    const FgFitSummary& f = g_fg.plan.fit_summary;
    // Rounding can push the quaternion's w slightly past 1, where acos gives NaN. The absolute
    // value picks the shorter of the two equivalent rotations; a w of 0.9962 gives about 10
    // degrees.
    const float aw = std::fabs(f.rot_w) < 1.0f ? std::fabs(f.rot_w) : 1.0f;
    const double angle = 2.0 * std::acos(double(aw)) * 57.29578;
    const double shift =
        std::sqrt(double(f.shift[0]) * f.shift[0] + double(f.shift[1]) * f.shift[1] + double(f.shift[2]) * f.shift[2]);
    using ull = unsigned long long;
    // The arguments are matched to the format by position and type alone, so a new member must be
    // added at the same place in both, with 64-bit counts cast to ull for %llu. A result of size
    // or more means the text was cut off.
    const int n = std::snprintf(
        buf, size,
        "\"enabled\":%d,\"active\":%d,\"forced\":%d,\"generated\":%llu,\"real\":%llu,\"flips\":%llu,\"dups\":%llu,"
        "\"flushed\":%llu,\"not_planned\":%llu,\"last_n\":%d,\"slots\":%d,\"flip_vblanks\":%d,\"refresh_hz\":%.1f,"
        "\"real_ms\":%.3f,\"gen_ms\":%.3f,\"gen_cpu_ms\":%.3f,\"gen_gpu_ms\":%.3f,\"swap_ms\":%.3f,\"match_ms\":%.3f,"
        "\"prims\":%u,\"views\":%u,\"pairs\":%u,\"inliers\":%u,\"src_triangles\":%u,\"breaker_s\":%.2f,\"trips\":%u,"
        "\"last_trip\":\"%s\",\"held_s\":%.2f,\"last_hold\":\"%s\",\"swaps\":%llu,\"gen_samples\":%u,\"gen_cold\":%u,"
        "\"gen_probes\":%u,\"ignored_late\":%llu,\"ignored_bp\":%llu,\"real_cpu_ms\":%.3f,\"real_gpu_ms\":%.3f,"
        "\"ceiling\":%d,\"trips_late\":%u,\"trips_backed_up\":%u,\"trips_behind\":%u,\"place_camera\":%u,"
        "\"place_object\":%u,\"place_neighbour\":%u,\"place_unchanged\":%u,\"skip_unplaced\":%llu,\"rp_older\":%llu,"
        "\"pz_scale\":%.4f,\"cam_angle_deg\":%.3f,\"cam_shift\":%.1f,\"clamped\":%u,\"guessed\":%u,\"verdict_ok\":%d,"
        "\"rejected\":%llu,\"reject_why\":\"%s\",\"noplan_why\":\"%s\",\"rp_ms\":[%.3f,%.3f,%.3f],\"rp_zn\":%u,"
        "\"reprojected\":%llu,\"reproject_fallback\":%llu,\"reproject\":%d,\"np\":[%llu,%llu,%llu,%llu],"
        "\"end_ahead\":%llu,\"end_bp\":%llu,\"end_phase\":%llu,\"repeated\":%llu,\"repeat_few_pairs\":%llu,"
        "\"repeat_no_room\":%llu,\"repeat_refused\":%llu,\"repeat_still\":%llu,\"repeat_why\":\"%s\"",
        on ? 1 : 0, active, g_fg.ctl.force.load(k_rel), ull(g_fg_stats.generated.load(k_rel)),
        ull(g_fg_stats.real_presents.load(k_rel)), ull(g_fg.swap.flips), ull(g_fg_stats.dups.load(k_rel)),
        ull(g_fg_stats.flushed.load(k_rel)), ull(g_fg_stats.skipped_plan.load(k_rel)), g_fg.plan.last_n.load(k_rel),
        g_fg.plan.last_slots.load(k_rel), g_fg.plan.flip_vb.load(k_rel), g_fg.ctl.refresh_hz.load(k_rel), g_fg.real_cost.cpu_ema * 1000.0,
        est->estimate * 1000.0, g_fg_stats.gen_cpu_ms.load(k_rel), g_fg_stats.gen_gpu_ms.load(k_rel), g_fg.swap.cost_ema * 1000.0,
        g_fg_stats.last_match_ms.load(k_rel), f.prims, f.views, f.pairs, f.inliers, g_fg_stats.src_seen.load(k_rel), breaker_s,
        unsigned(g_fg.pacing.brk.trips), text(g_fg.pacing.brk.reason), held_s, text(g_fg.plan.hold_why.load(k_rel)), ull(g_swaps_total),
        unsigned(est->samples), unsigned(est->cold_skipped), unsigned(est->probes),
        ull(g_fg_stats.ignored_late.load(k_rel)), ull(g_fg_stats.ignored_bp.load(k_rel)), g_fg.real_cost.cpu_ema * 1000.0,
        g_fg.real_cost.gpu_ema * 1000.0, ceiling, g_fg_stats.trip_late.load(k_rel), g_fg_stats.trip_bp.load(k_rel),
        g_fg_stats.trip_behind.load(k_rel), f.place_camera, f.place_object, f.place_neighbour, f.place_unchanged,
        ull(g_fg_stats.skip_unplaced.load(k_rel)), ull(g_fg_stats.rp_older_frames.load(k_rel)), g_fg_stats.rp_pzs_last.load(k_rel), angle,
        shift, f.clamped, f.guessed, f.ok, ull(g_fg_stats.rejected.load(k_rel)), text(g_fg.plan.reject_why.load(k_rel)),
        g_fg.plan.noplan_why, 0.0, g_fg_stats.rp_t_z.load(k_rel), g_fg_stats.rp_t_w.load(k_rel), g_fg_stats.rp_zn.load(k_rel),
        ull(g_fg_stats.rp_frames.load(k_rel)), ull(g_fg_stats.rp_fallback.load(k_rel)), g_fg.ctl.reproject.load(k_rel),
        ull(g_fg_stats.np_brk.load(k_rel)), ull(g_fg_stats.np_stale.load(k_rel)), ull(g_fg_stats.np_held.load(k_rel)),
        ull(g_fg_stats.np_room.load(k_rel)), ull(g_fg_stats.end_ahead.load(k_rel)), ull(g_fg_stats.end_bp.load(k_rel)),
        ull(g_fg_stats.end_phase.load(k_rel)), ull(g_fg_stats.repeated.load(k_rel)),
        ull(g_fg_stats.repeat_few_pairs.load(k_rel)), ull(g_fg_stats.repeat_no_room.load(k_rel)),
        ull(g_fg_stats.repeat_refused.load(k_rel)), ull(g_fg_stats.repeat_still.load(k_rel)),
        text(g_fg_stats.repeat_why.load(k_rel)));
    return n;
}

}  // extern "C"

void fg_note_guest_frame(void) {
    if (!g_fg.ctl.on.load(k_rel)) return;
    const double g = g_fg.ctl.guest_hz.load(k_rel);
    if (!(g > 1.0)) return;
    // Passes one and two guest periods in seconds, about 16.7 ms and 33.4 ms at 59.94 Hz. There is
    // no default rate here: without a stored rate above 1 nothing is noted.
    if (fg_pace_note(&g_fg.pacing.pace, double(fg_now_ns()) * 1e-9, 1.0 / g, 2.0 / g)) g_fg.plan.late.store(1, k_rel);
}

void fg_context_released(void) {
    if (!g_fg.ctl.on.load(k_rel)) return;
    // Only a pending plan has a held frame to show. The chain is marked broken in either case, as
    // long as frame generation is on.
    if (g_fg.plan.pending) fg_flush_pending();
    g_fg.ctl.broken = 1;
}

void fg_power_on_reset(void) {
    // The capture belongs to the render thread while it runs.
    if (gl_renderer_render_thread_active()) return;
    // The GL names in g_fg.surf and g_fg.real are not cleared here, since overwriting them would
    // lose the objects; fg_gl_free releases those.
    g_fg.ctl = {};
    g_fg.plan = {};
    g_fg_stats = {};
    g_fg.swap.flips = 0;
    fg_pacing_power_on_reset();
    fg_capture_power_on_reset();
    fg_fit_power_on_reset();
    fg_replay_power_on_reset();
    fg_tick_power_on_reset();
    rp_power_on_reset();
}
