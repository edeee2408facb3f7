// Planning at a present record: whether in-between frames can be shown
// before this real frame, how many and from which pair; the real frame is
// then captured off screen and held for the tick. Refusals are silent and
// counted, and the present then runs as usual. Render thread only.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "render/effects/framegen/fg_capture.h"
#include "render/effects/framegen/fg_control.h"
#include "render/effects/framegen/fg_fit.h"
#include "render/effects/framegen/fg_pacing.h"
#include "render/effects/framegen/fg_replay.h"
#include "render/effects/framegen/fg_reproject.h"
#include "render/effects/framegen/fg_state.h"
#include "render/effects/framegen/fg_tick.h"
#include "render/gl/draw/gl_surfaces.h"
#include "render/gl/gl_state.h"
#include "render/gl/present/gl_swap.h"
#include "render/gl/thread/gl_rt_backend.h"
#include "render/gl/thread/rt_ring.h"

namespace {

// Half a second. Lateness and waits are held against generation only when frames were generated
// within this time.
constexpr uint64_t k_recent_ns = 500000000ull;
// Used while no guest rate above 1 is known.
constexpr double k_default_hz = 59.94;

// Arguments start after eleven 32-bit words, so k 1 reads bytes 48 to 51. Copying the bytes avoids
// an unaligned read.
int32_t arg(const uint8_t* p, int k) {
    int32_t v;
    std::memcpy(&v, p + 4 * (11 + k), 4);
    return v;
}

// A null reason keeps the text already in the buffer, for callers that wrote their own or count
// the refusal elsewhere.
void refuse(const char* why) {
    if (why) std::snprintf(g_fg.plan.noplan_why, sizeof g_fg.plan.noplan_why, "%s", why);
    g_fg.plan.last_n.store(0, std::memory_order_relaxed);
}

// Drains finished timer queries from a ring of four, where qt and qh keep counting and the low two
// bits pick the slot. It stops at the first result not yet available, so the thread does not wait
// for the GPU.
void harvest_costs(double budget) {
    if (g_fg.tick.qok != 1) return;
    FgCostEstimator* e = fg_cost_ready();
    while (g_fg.tick.qt != g_fg.tick.qh) {
        const GLuint q = g_fg.tick.q[g_fg.tick.qt & 3];
        GLuint64 avail = 0;
        g_glGetQueryObjectui64v(q, GL_QUERY_RESULT_AVAILABLE, &avail);
        if (!avail) break;
        GLuint64 gpu = 0;
        g_glGetQueryObjectui64v(q, GL_QUERY_RESULT, &gpu);
        const uint64_t cpu = g_fg.tick.q_cpu[g_fg.tick.qt & 3];
        // The slower side sets the cost: 2 ms of CPU and 3 ms of GPU time count as 3 ms.
        const uint64_t ns = gpu > cpu ? uint64_t(gpu) : cpu;
        fg_cost_add(e, double(ns) * 1e-9, budget);
        g_fg.ctl.cost_ema_pub.store(e->estimate, std::memory_order_relaxed);
        fg_gen_cost_add(ns);
        g_fg_stats.gen_gpu_ms.store(double(gpu) * 1e-6, std::memory_order_relaxed);
        g_fg_stats.gen_cpu_ms.store(double(cpu) * 1e-6, std::memory_order_relaxed);
        ++g_fg.tick.qt;
    }
}

// What the diagnostics show of this fit; they read it from other threads.
void publish_fit() {
    const FgFitResult& f = g_fg.fit.result;
    // With no fitted view its numbers are left out, and the summary shows zero pairs, rotation 1
    // and no translation.
    const FgFitView& v = f.view[0];
    g_fg.plan.fit_summary = FgFitSummary{f.prims,          f.views,           f.views ? v.pairs : 0u,
                                    f.views ? v.inliers : 0u, f.place_camera, f.place_object,
                                    f.place_neighbour, f.place_unchanged, f.clamped,
                                    f.guessed,        f.ok,              f.views ? float(v.rotation[0]) : 1.0f,
                                    {f.views ? float(v.translation[0]) : 0.0f, f.views ? float(v.translation[1]) : 0.0f,
                                     f.views ? float(v.translation[2]) : 0.0f}};
}

bool recent_generation() {
    // A zero last_gen_ns means nothing was generated yet, which is not recent.
    return g_fg.plan.last_gen_ns && rt_now_ns() - g_fg.plan.last_gen_ns < k_recent_ns;
}

}  // namespace

// 1 when a plan began (the present record ends; the tick shows the frame).
int fg_plan_present(const RtRecordHeader* h, const uint8_t* payload) {
    // Trip checks and cost readings come first and run even when the lists are then refused, so
    // they stay current. List checks, the count of in-between frames, the fit and the capture
    // follow. A return of 0 comes before the capture, leaving the present to the caller.
    const bool wide_rec = h->opcode == RT_OP_PRESENT_WIDE;
    const int32_t dx = arg(payload, 0), dy = arg(payload, 1);
    const int64_t ahead = rt_frames_ahead();
    const bool stale = ahead >= 2 && !rth_prev_present_dropped();
    FgFrameSlot* newer = &g_fg.capture.slot[g_fg.capture.newer];
    FgFrameSlot* older = &g_fg.capture.slot[g_fg.capture.older];
    // The newer list must show the buffer now being presented. An invalid list passes here and is
    // refused further down with its own reason.
    const bool pair = !newer->valid || (newer->display[0] == dx && newer->display[1] == dy);
    if (pair) {
        newer->wide_present = wide_rec ? 1 : 0;
        // The two record kinds lay out their flags differently: smooth is argument 3 in a wide
        // present and 4 in an ordinary one, and just the ordinary one carries the 4:3 flag.
        newer->smooth = wide_rec ? arg(payload, 3) : arg(payload, 4);
        newer->force_4_3 = wide_rec ? 0 : arg(payload, 5);
    }
    const uint64_t now = rt_now_ns();
    const bool recent = recent_generation();
    const bool reproject = g_fg.ctl.reproject.load(std::memory_order_relaxed) != 0;
    // The exchange reads and clears the flag in one step, so a report counts once. Cheap
    // reprojection, under 3 ms of CPU time, is not blamed for it.
    if (g_fg.plan.late.exchange(0)) {
        if (recent && !(reproject && g_fg_stats.gen_cpu_ms.load(std::memory_order_relaxed) < 3.0))
            fg_trip("guest late");
        else
            g_fg_stats.ignored_late.fetch_add(1, std::memory_order_relaxed);
    }
    if (const char* why = g_fg.ctl.hold_reason.exchange(nullptr)) g_fg.plan.hold_why.store(why);
    const uint64_t now2 = rt_now_ns();
    const uint64_t hold_until = g_fg.ctl.hold_until.load();
    const uint64_t bp = rt_backpressure_events();
    g_fg.tick.bp_seen = bp;
    RtStats st{};
    rt_get_stats(&st);
    const uint64_t wait_sum = st.frame_wait_ns + st.space_wait_ns;
    // The counters are running totals, so the difference is the wait since the previous call.
    const double wait = double(wait_sum - g_fg.plan.bp_ns_seen) * 1e-9;
    g_fg.plan.bp_ns_seen = wait_sum;
    const double ghz = g_fg.ctl.guest_hz.load() > 1.0 ? g_fg.ctl.guest_hz.load() : k_default_hz;
    const int vb = g_fg.plan.flip_vb.load(std::memory_order_relaxed);
    // A quarter of the real frame's period: two VBlanks at 59.94 Hz allow about 8.3 ms.
    const double lim = vb * 0.25 / ghz;
    if (wait > lim) {
        if (recent)
            fg_trip("queue backed up");
        else
            g_fg_stats.ignored_bp.fetch_add(1, std::memory_order_relaxed);
    } else if (wait > 0.0) {
        g_fg_stats.ignored_bp.fetch_add(1, std::memory_order_relaxed);
    }
    if (recent && stale) {
        g_fg_stats.trip_behind.fetch_add(1, std::memory_order_relaxed);
        // The ceiling is told the count that was running: the pending plan's if one is still open,
        // else the last one.
        fg_ceiling_trip(fg_ceiling_ready(), g_fg.plan.pending ? g_fg.plan.n : g_fg.plan.last_n.load(), double(rt_now_ns()) * 1e-9);
    }
    fg_breaker_ready();
    const double period = vb / ghz;
    const double rate = g_fg.ctl.refresh_hz.load();
    const int slots = fg_slots(period, rate);
    g_fg.plan.last_slots.store(slots, std::memory_order_relaxed);
    // One real frame is drawn per period however many VBlanks it spans, and
    // the held frame is swapped once: counting it per VBlank left no room at
    // 30 fps for the in-between frames, whose cost is their own present.
    const double real = g_fg.real_cost.cpu_ema + g_fg.swap.cost_ema;
    // The swap cost leaves the budget twice, once inside real for the held frame and once for an
    // in-between frame's own present. With 5 ms of CPU work and a 2 ms swap, real is 7 and 9 ms
    // are taken off.
    const double budget = k_fg_share * period - real - g_fg.swap.cost_ema;
    // Needs the budget, which goes in with each sample, and stands before the refusals so the
    // query ring drains on refused presents too.
    harvest_costs(budget);
    if (!pair) return refuse("newer list is another buffer"), 0;
    if (!older->valid) return refuse("older list invalid"), 0;
    if (!newer->valid) return refuse("newer list invalid"), 0;
    // Just width and height must agree; the positions may differ, as they do when a game
    // alternates between two buffers.
    if (older->display[2] != newer->display[2] || older->display[3] != newer->display[3]) {
        std::snprintf(g_fg.plan.noplan_why, sizeof g_fg.plan.noplan_why, "display size changed %dx%d@%d,%d -> %dx%d@%d,%d",
                      older->display[2], older->display[3], older->display[0], older->display[1], newer->display[2],
                      newer->display[3], newer->display[0], newer->display[1]);
        return refuse(nullptr), 0;
    }
    if (older->wide_width != newer->wide_width) return refuse("wide width changed"), 0;
    if (older->out_scale <= 0) return refuse("no scale"), 0;
    // Cleared once the lists have passed, so the later null refusals do not show an outdated
    // reason.
    g_fg.plan.noplan_why[0] = 0;
    if (!g_gl_scale.high_res_window) fg_surfaces_ensure(newer->wide_present);
    int n;
    const bool forced = g_fg.ctl.force.load(std::memory_order_relaxed) != 0;
    if (forced) {
        // One slot is kept for the real frame: 4 slots give 3 in-between frames, and fewer than 3
        // still give 1.
        n = slots < 3 ? 1 : slots - 1;
    } else {
        const double ns = double(now) * 1e-9;
        const bool held = now2 < hold_until;
        const bool blocked = !fg_breaker_open(&g_fg.pacing.brk, ns);
        n = 0;
        if (!held && !stale && !blocked) {
            const double est = fg_cost_estimate(fg_cost_ready(), ns, budget);
            g_fg.ctl.cost_ema_pub.store(est, std::memory_order_relaxed);
            const double plan_rate = fg_plan_hz(period, rate);
            // An in-between frame costs its drawing plus its own swap, 3 ms and 1 ms making 4.
            // Zero stands for no estimate yet.
            const double gen = est > 0.0 ? est + g_fg.swap.cost_ema : 0.0;
            n = fg_plan(period, plan_rate, real, gen, k_fg_share, fg_ceiling_get(fg_ceiling_ready(), ns));
        }
        // One cause is counted per skipped plan, in the order tested here, and lack of room is
        // what remains.
        if (n <= 0) {
            g_fg_stats.skipped_plan.fetch_add(1, std::memory_order_relaxed);
            (blocked  ? g_fg_stats.np_brk
             : stale  ? g_fg_stats.np_stale
             : held   ? g_fg_stats.np_held
                      : g_fg_stats.np_room)
                .fetch_add(1, std::memory_order_relaxed);
            return refuse(nullptr), 0;
        }
    }
    g_fg.plan.last_n.store(n, std::memory_order_relaxed);

    // Match the two frames.
    const uint64_t m0 = rt_now_ns();
    // Either list may become the one that is moved, so the placements get room for the larger,
    // three per primitive.
    const uint32_t most = older->prims.count > newer->prims.count ? older->prims.count : newer->prims.count;
    fg_verts_reserve(3 * most);
    FgCamParams params;
    fg_cam_defaults(&params);
    const FgFrameSlot* src = newer;
    if (reproject) {
        params.inlier_share = 0.3f;
        fg_cam_fit(&older->prims, &newer->prims, &params, &g_fg.fit.result, g_fg.fit.verts);
    } else if (fg_cam_fit(&newer->prims, &older->prims, &params, &g_fg.fit.result, g_fg.fit.verts)) {
        uint32_t best = 0;
        for (uint32_t v = 1; v < g_fg.fit.result.views && v < uint32_t(k_fg_fit_views); ++v)
            if (g_fg.fit.result.view[v].sources > g_fg.fit.result.view[best].sources) best = v;
        if (g_fg.fit.result.views && g_fg.fit.result.view[best].translation[2] > 0.0)
            src = older;
        else
            fg_cam_fit(&older->prims, &newer->prims, &params, &g_fg.fit.result, g_fg.fit.verts);
    } else {
        fg_cam_fit(&older->prims, &newer->prims, &params, &g_fg.fit.result, g_fg.fit.verts);
    }
    g_fg.tick.src_older = src == older ? 1 : 0;
    if (src->wide_present)
        for (uint32_t v = 0; v < g_fg.fit.result.views && v < uint32_t(k_fg_fit_views); ++v) {
            float* r = g_fg.fit.result.view[v].rect;
            // A view that spans the whole display also covers the wide margins. On a 320 wide
            // display with an offset of 53, a rect from 0 to 319 becomes -53 to 372.
            if (r[0] <= 0.0f && r[2] >= float(src->display[2] - 1)) {
                r[0] -= float(src->wide_offset);
                r[2] += float(src->wide_offset);
            }
        }
    g_fg_stats.last_match_ms.store(double(rt_now_ns() - m0) * 1e-6, std::memory_order_relaxed);
    if (g_fg.fit.result.ok && fg_pos_reserve(src->prims.count)) {
        // A trial placement, made for its clamp count; fg_replay places again when it draws. The
        // first instant is the farthest from t 1, the source's own frame: one in-between frame
        // tests t 0.5, three test 0.25.
        fg_cam_place(&src->prims, &g_fg.fit.result, g_fg.fit.verts, float(1.0 / (n + 1)), g_fg.replay.px, g_fg.replay.py, nullptr);
        if (g_fg.fit.result.clamped) {
            // Handled as a failed fit. A forced plan still goes on, but fg_cam_place then leaves
            // the positions unmoved.
            g_fg.fit.result.ok = 0;
            g_fg.fit.result.reason = "camera passes through geometry";
        }
    }
    publish_fit();
    if (!g_fg.fit.result.ok && !forced) {
        g_fg_stats.rejected.fetch_add(1, std::memory_order_relaxed);
        g_fg.plan.reject_why.store(g_fg.fit.result.reason);
        return refuse(nullptr), 0;
    }

    // Capture the composed real frame instead of showing it.
    if (h->payload > g_fg.tick.real_cap) {
        // Realloc goes through a separate pointer, so a failure keeps the old buffer and its
        // capacity valid. Nothing has been captured yet, so refusing is still possible.
        void* p = std::realloc(g_fg.tick.real_p, h->payload);
        if (!p) return refuse(nullptr), 0;
        g_fg.tick.real_p = static_cast<uint8_t*>(p);
        g_fg.tick.real_cap = h->payload;
    }
    // The tick shows the held frame after this record has ended, so it needs its own copy of the
    // payload.
    std::memcpy(g_fg.tick.real_p, payload, h->payload);
    g_fg.swap.real_kept = 0;
    // The flag is raised around this one present alone; left set, it would still be up for later
    // presents.
    g_fg.swap.capture_real = 1;
    rth_present_payload(h->opcode, payload);
    g_fg.swap.capture_real = 0;
    rp_last_scene_capture(g_fg.capture.newer);
    // The in-between instants count from here: the real frame's own present
    // is behind us, and on a slow present counting it would put the first
    // instant next to the newer frame.
    const uint64_t start = rt_now_ns();

    g_fg.plan.pa = g_fg.capture.older;
    g_fg.plan.pb = g_fg.capture.newer;
    g_fg.plan.n = n;
    g_fg.plan.k = 1;
    g_fg.tick.t0 = start;
    g_fg.tick.flip_ns = uint64_t(period * 1e9);
    g_fg.tick.step_ns = uint64_t(fg_step_s(period, rate, n) * 1e9);
    // The first in-between frame is due now: a grid carried over from the
    // last real present (often shown by this very flip) would show it up to
    // a step late, next to the newer frame.
    g_fg.tick.due = start;
    // Set after the pair, the count and the times, which the tick called next depends on.
    g_fg.plan.pending = 1;
    g_fg.tick.bp_seen = bp;
    // A nonzero result is the time of the next tick; zero schedules none.
    const uint64_t due = fg_tick(nullptr, rt_now_ns());
    if (due) rt_tick_at(due);
    return 1;
}
