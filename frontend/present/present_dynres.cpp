/*
 * Moves the renderer's internal scale between a floor and a ceiling according to what each host
 * frame costs. dynres_setup fixes the range and starts two controllers at the ceiling;
 * dynres_vblank_feed then turns the growth of cumulative counters into one sample per call, and
 * the controller for the current mode answers with a level that dynres_apply_level hands to the
 * renderer. g_dynres.rt decides while a render thread is active and g_dynres.fl otherwise, with
 * switch_mode carrying level and force across. Hold requests and pacer waits collect in g_dynres
 * until the next feed, and host readings go through the s_ops table.
 */
#include "frontend/present/present_dynres.h"
#include "frontend/present/present_telemetry.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "frontend/boot_window.h"
#include "frontend/frontend_services.h"
#include "frontend/host/host_display.h"
#include "frontend/pause_loops.h"
#include "frontend/present/present_cadence.h"
#include "frontend/present/present_vblank_services.h"
#include "mods/session/mod_runtime.h"
#include "render/effects/framegen/fg_control.h"
#include "render/gl/gl_host.h"
#include "render/gl/thread/gl_rth.h"
#include "runtime/config/run_settings.h"
#include "runtime/core/dispatch/fntrace.h"
#include "runtime/devices/mdec/mdec.h"
#include "runtime/gpu/core/gpu.h"
#include "runtime/host/env.h"
#include "runtime/overlay/autocompile.h"
#include "runtime/state/netplay.h"

// Owns the open trace handle, so code that overwrites the whole struct must call close_trace
// first.
DynresSetup g_dynres = {};

namespace {

// The range reaches past kDynMaxLevel because dynres_setup caps the value itself; only a value
// above 0 forces a level.
const EnvInt s_force_env{"PSX_DYNRES_FORCE", 0, 1, kDynMaxLevel * 1000, ENV_DECIMAL};

// A 24-bit picture counts as no display, which is why the feed reports both under one reason.
int no_display(void) {
    GpuDisplayInfo d{};
    gpu_get_display_info(&d);
    return d.is_24bit || d.disabled ? 1 : 0;
}
// Without a window the result is 0 and w and h stay untouched, so callers must test the result
// before using them.
int window_size(int* w, int* h) {
    return g_host_present.window ? host_display_window_size(g_host_present.window, w, h) : 0;
}
int gl_active(void) { return g_host_present.gl_active ? 1 : 0; }

// The initialisers are positional and must follow the field order of DynresHostOps; two swapped
// entries of the same signature would still compile.
const DynresHostOps k_default_ops = {
    host_display_perf_counter,
    host_display_perf_frequency,
    gl_renderer_host_ledger,
    fntrace_is_game_started,
    [] { return g_present_cadence.fast_forward_active; },
    no_display,
    mdec_recently_active,
    autocompile_busy,
    psx_netplay_is_resimulating,
    window_size,
    gl_renderer_render_thread_active,
    gl_renderer_render_thread_measure,
    gl_renderer_render_thread_costs,
    rt_get_stats,
    gl_renderer_frame_gen_costs,
    gl_renderer_frame_gen_hold,
    gl_renderer_dynres_stats,
    gl_renderer_step_internal_scale_now,
    gl_renderer_dynamic_resolution_ceiling,
    gl_renderer_set_dynamic_resolution,
    gl_active,
};
// Never null: the test setter puts the default table back when it is given null.
const DynresHostOps* s_ops = &k_default_ops;

FILE* trace(void) { return static_cast<FILE*>(g_dynres.trace); }

// Uses the same clock as the feed's now_s, so the status text can subtract it from the
// controllers' hold and block times. A zero frequency gives 0 instead of a division by zero.
double now_seconds(void) {
    const uint64_t f = s_ops->frequency();
    return f ? double(s_ops->counter()) / double(f) : 0.0;
}

// A negative switch means the command line left it open and the setting decides; 0 or more
// overrides the setting.
int setting_on(void) {
    return g_boot_window.dynamic_resolution_switch >= 0 ? g_boot_window.dynamic_resolution_switch
                                                        : run_settings().video.dynamic_resolution;
}

int ref_lines(void) { return run_settings().video.reference_lines > 0 ? run_settings().video.reference_lines : 240; }

// The line count the floor is set from.
int floor_lines(void) {
    // A switch of 0 defers to the setting. A value of -1 takes the resolution choice, and if that
    // is itself -1 the display height is used; -2 goes straight to the display height.
    int lines = g_boot_window.dynamic_resolution_min_switch != 0 ? g_boot_window.dynamic_resolution_min_switch
                                                                 : run_settings().video.dynamic_resolution_min;
    if (lines == -1) lines = psx_resolution_choice();
    // Must come after the -1 test above, or a request for the display height would be replaced by
    // the resolution choice.
    if (lines == -2) lines = -1;
    if (lines == -1) lines = match_display_px_h(g_host_present.window);
    return lines;
}

// Asks the renderer, not a controller, because a step can be refused and leave the two apart.
int current_level(void) {
    GlDynresStats st{};
    s_ops->stats(&st);
    return st.level;
}

void close_trace(void) {
    if (trace()) std::fclose(trace());
    g_dynres.trace = nullptr;
}

// The decision text when the controller made it at this instant.
const char* decision_now(const DynCtlCore& c, double now_s) {
    // The times are compared for exact equality, so now_s has to be the very value passed to the
    // sample call, not a fresh clock reading.
    return c.reason && c.reason_t == now_s ? c.reason : "";
}

// A new reason replaces the stored one; without one the stored reason lasts
// as long as the controller's hold.
void keep_reason(const char* reason, double hold_until, double now_s) {
    // Only the pointer is kept, so the text must outlive the hold; the feed passes string
    // literals. Call this after the hold has been placed, since hold_until decides whether the old
    // reason is dropped.
    if (reason)
        g_dynres.hold_reason = reason;
    else if (now_s >= hold_until)
        g_dynres.hold_reason = nullptr;
}

// The counters only grow, so without fresh baselines the first sample after a switch would be
// charged with work done long before it.
void take_rt_baselines(void) {
    s_ops->render_thread_costs(g_dynres.rt_base);
    RtStats rs{};
    s_ops->ring_stats(&rs);
    g_dynres.bp_base_ns = rs.frame_wait_ns + rs.space_wait_ns;
}

// Restarts the controller that takes over at the level the renderer has now, so the change of mode
// does not itself move the scale. Its parameters and any forced level survive the restart.
void switch_mode(int active) {
    g_dynres.rt_mode = active;
    s_ops->render_thread_measure(active);
    const int level = current_level();
    if (active) {
        // Copied out first, because the init call writes to the same object these values live in.
        const DynrtParams p = g_dynres.rt.p;
        const int forced = g_dynres.rt.c.forced;
        dynrt_init(&g_dynres.rt, &p, g_dynres.floor, g_dynres.ceiling, level);
        if (forced > 0) dynrt_force(&g_dynres.rt, forced);
        take_rt_baselines();
    } else {
        const DynresParams p = g_dynres.fl.p;
        const int forced = g_dynres.fl.c.forced;
        const double cost = g_dynres.fl.step_cost;
        dynres_init(&g_dynres.fl, &p, g_dynres.floor, g_dynres.ceiling, level);
        // The measured cost of a step is put back, as it describes the machine and not the mode
        // that just ended.
        g_dynres.fl.step_cost = cost;
        if (forced > 0) dynres_force(&g_dynres.fl, forced);
    }
    // Brings the seen counts level with the controllers, so the restart is not taken for a
    // finished window and traced.
    g_dynres.fl_windows_seen = g_dynres.fl.c.windows;
    g_dynres.rt_windows_seen = g_dynres.rt.c.windows;
}

// Writes the levels that may not be climbed to yet as JSON members with the seconds left, for
// example "3":1.5,"4":12.0, and an empty string when there are none. Stopping at 232 characters
// leaves 24 bytes of the caller's 256 for a last entry.
void up_blocked_text(char* out, size_t size, double now_s) {
    out[0] = '\0';
    size_t used = 0;
    for (int lv = g_dynres.floor; lv <= g_dynres.ceiling && used < 232; ++lv) {
        const double s = g_dynres.rt_mode ? dynrt_up_blocked_s(&g_dynres.rt, lv, now_s)
                                          : dynres_up_blocked_s(&g_dynres.fl, lv, now_s);
        if (s <= 0.0) continue;
        const int n = std::snprintf(out + used, size - used, "%s\"%d\":%.1f", used ? "," : "", lv, s);
        if (n < 0 || size_t(n) >= size - used) break;
        used += size_t(n);
    }
}

}  // namespace

const DynresHostOps* dynres_default_host_ops(void) { return &k_default_ops; }
// The table is kept by pointer, so a test's table must stay alive until the default is restored.
void dynres_set_host_ops_for_test(const DynresHostOps* ops) { s_ops = ops ? ops : &k_default_ops; }

extern "C" {

// Rounds up, so the floor never draws fewer lines than asked unless the ceiling cuts it: 1080
// lines over 240 give (1080 + 239) / 240 = 5, and a ceiling of 4 makes that 4. Requests at or
// below the reference, negative ones included, give 1.
int dynres_floor_for_lines(int lines, int ref, int ceiling) {
    if (ref <= 0) ref = 240;
    if (lines < 2 || lines <= ref) return 1;
    const int f = (lines + ref - 1) / ref;
    return std::clamp(f, 1, std::max(ceiling, 1));
}

// Starts everything afresh for the current renderer and settings. The early returns leave enabled
// at 0 and both controllers valid with the fixed range 1 to 1.
void dynres_setup(void) {
    close_trace();
    g_dynres = DynresSetup{};
    dynres_init(&g_dynres.fl, nullptr, 1, 1, 1);
    dynrt_init(&g_dynres.rt, nullptr, 1, 1, 1);
    if (!s_ops->gl_active()) return;
    // Comes before the ceiling is read, so the ceiling is the renderer's answer with dynamic
    // resolution already switched on.
    if (setting_on() && g_boot_window.scale_applies) s_ops->set_dynamic(1);
    const int ceiling = s_ops->ceiling();
    if (ceiling <= 1) {
        if (setting_on())
            std::printf(
                "kelvane: dynamic resolution off: the internal scale is fixed here (1x, the high-resolution "
                "window, or dual raster)\n");
        return;
    }
    const int ref = ref_lines();
    const int floor = dynres_floor_for_lines(floor_lines(), ref, ceiling);
    g_dynres.floor = floor;
    g_dynres.ceiling = ceiling;
    // Both controllers get the range because the render thread's state is only looked at in the
    // feed; either one may turn out to be in charge.
    dynres_init(&g_dynres.fl, nullptr, floor, ceiling, ceiling);
    dynrt_init(&g_dynres.rt, nullptr, floor, ceiling, ceiling);
    g_dynres.enabled = floor < ceiling ? 1 : 0;
    const int64_t forced = s_force_env.get();
    // A forced level enables the feature even where floor and ceiling are equal. The step is made
    // at once and directly, so it is neither logged nor counted as a step cost.
    if (forced > 0) {
        g_dynres.enabled = 1;
        dynres_force(&g_dynres.fl, int(std::min<int64_t>(forced, kDynMaxLevel)));
        const int lv = dynrt_force(&g_dynres.rt, int(std::min<int64_t>(forced, kDynMaxLevel)));
        s_ops->step_now(lv);
    }
    const char* path = env_text("PSX_DYNRES_TRACE");
    // A trace that cannot be opened is only reported; scaling runs on without it.
    if (path && *path) {
        FILE* f = std::fopen(path, "w");
        if (f) {
            std::fputs("t_s,level,load,late,vblank_hz,decision\n", f);
            g_dynres.trace = f;
        } else {
            std::fprintf(stderr, "kelvane: dynamic resolution trace %s not opened: %s\n", path, std::strerror(errno));
        }
    }
    g_dynres.start_s = now_seconds();
    std::printf("kelvane: dynamic resolution %s: %dx..%dx (%d..%d lines)\n",
                floor < ceiling ? "on" : "inert (floor = ceiling)", floor, ceiling, floor * ref, ceiling * ref);
}

int dynres_vblank_enabled(void) { return g_dynres.enabled; }

int gl_renderer_dynres_wanted(void) { return setting_on() && g_boot_window.scale_applies ? 1 : 0; }

// The total is never cleared between frames; the feed subtracts its last snapshot. Ticks must come
// from the clock behind s_ops->counter, since the feed divides them by its frequency.
void host_frame_note_pacer_wait(uint64_t ticks) {
    g_dynres.pacer_ticks += ticks;
    telemetry_note_pacer_wait(ticks);
}

// The longest request since the last feed wins: 2 s followed by 0.5 s leaves 2 s. Zero and
// negative values change nothing.
void dynres_request_hold(double seconds, const char*) {
    if (seconds > g_dynres.pending_hold) g_dynres.pending_hold = seconds;
}

void dynres_request_settle(double seconds) { dynres_request_hold(seconds, "settle"); }

// Does nothing when the renderer already has the level. A refused step leaves no record, and since
// the levels still differ the next feed tries again.
void dynres_apply_level(int level) {
    const int cur = current_level();
    if (level == cur) return;
    const uint64_t t0 = s_ops->counter();
    const int ok = s_ops->step_now(level);
    const uint64_t ticks = s_ops->counter() - t0;
    if (!ok) return;
    const uint64_t f = s_ops->frequency();
    const double secs = f ? double(ticks) / double(f) : 0.0;
    dynres_note_step_cost(&g_dynres.fl, secs);
    // Kept apart so the next feed can take the step's own time out of the work it measures.
    g_dynres.step_ticks += ticks;
    g_dynres.step_from = cur;
    g_dynres.step_to = level;
    g_dynres.step_ms = secs * 1000.0;
    g_dynres.step_log = 1;
}

// Call once per host vblank. It works out what the interval since the last call cost, decides
// whether that cost may count, and passes it to the controller in charge.
void dynres_vblank_feed(void) {
    DynresSetup& d = g_dynres;
    const uint64_t now = s_ops->counter();
    const uint64_t freq = s_ops->frequency();
    if (!freq) return;
    GlHostLedger led{};
    s_ops->ledger(&led);
    // The first call only takes snapshots; otherwise everything counted since start-up would look
    // like a single frame. Pending holds wait for the second call.
    if (!d.primed) {
        d.primed = 1;
        d.ledger = led;
        d.pacer_snap = d.pacer_ticks;
        d.stamp = now;
        d.win_known = s_ops->window_size(&d.win_w, &d.win_h);
        return;
    }
    const double f = double(freq);
    const double dt = double(now - d.stamp) / f;
    const double period = g_present_cadence.pacer_period_ms / 1000.0;
    const double now_s = double(now) / f;
    const double pass = double(led.pass_ticks - d.ledger.pass_ticks) / f;
    const uint64_t pairs = led.blends - d.ledger.blends;
    const double pair_s = double(led.blend_ticks - d.ledger.blend_ticks) / f;
    // Leaves the cost of one blend in the work and removes the rest: 3 blends taking 6 ms give 2 *
    // 6 / 3 = 4 ms extra, while a single blend gives 0.
    const double extra = pairs >= 2 ? double(pairs - 1) * pair_s / double(pairs) : 0.0;
    double swap = double(led.swap_ticks - d.ledger.swap_ticks) / f;
    // In an overlong interval with no pass time the swap is not deducted, so that time stays in
    // the work figure.
    if (pass <= 0.0 && dt > d.fl.p.gap_factor * period) swap = 0.0;
    const double blend_wait = double(led.pace_wait_ticks - d.ledger.pace_wait_ticks) / f;
    const uint64_t wait = d.pacer_ticks - d.pacer_snap;
    const uint64_t step = d.step_ticks;
    // The last call read its clock before it stepped, so that step lies inside this interval and
    // is used up here.
    d.step_ticks = 0;
    d.ledger = led;
    d.pacer_snap = d.pacer_ticks;
    d.stamp = now;

    // Logged one call late, because only now is the length of the interval that held the step
    // known.
    if (d.step_log) {
        d.step_log = 0;
        d.step_interval_ms = dt * 1000.0;
        if (trace())
            std::fprintf(trace(), "%.3f,%d,,,,step %d->%d %.2f ms interval %.2f ms\n", now_s - d.start_s, d.step_to,
                         d.step_from, d.step_to, d.step_ms, d.step_interval_ms);
    }

    // Why this sample may not drive the level.
    const char* reason = nullptr;
    // Later checks overwrite the reason and hold of earlier ones, so their order is a priority: a
    // movie on the very frame of game entry leaves 1 s, not 5 s. Once set, forced stays set for
    // the sample.
    double hold = 0.0;
    int forced = 0;
    bool pending_longer = false;
    if (!s_ops->game_started()) {
        reason = "boot";
        forced = 1;
    } else if (!d.game_entered) {
        // Latched until the next set-up or reset, so the entry hold is given once.
        d.game_entered = 1;
        reason = "game entry";
        hold = 5.0;
    }
    if (s_ops->fast_forward()) {
        reason = "fast-forward";
        hold = 1.0;
        forced = 1;
    }
    if (s_ops->no_display() || s_ops->mdec_recent(2)) {
        reason = "FMV or no display";
        hold = 1.0;
        forced = 1;
    }
    if (s_ops->overlay_compile()) {
        reason = "overlay compile";
        hold = 1.0;
        forced = 1;
    }
    if (s_ops->resim()) {
        reason = "resim";
        hold = 1.0;
        forced = 1;
    }
    int w = 0, h = 0;
    const int known = s_ops->window_size(&w, &h);
    // Needs two known sizes; the first one seen is only recorded and does not count as a resize.
    if (known && d.win_known && (w != d.win_w || h != d.win_h)) {
        reason = "window resize";
        hold = 1.0;
    }
    if (known) {
        d.win_w = w;
        d.win_h = h;
        d.win_known = 1;
    }
    if (d.pending_hold > 0.0) {
        // Compared before the two are merged, as hold is at least the pending time afterwards.
        pending_longer = d.pending_hold > hold;
        reason = "savestate load";
        hold = std::max(hold, d.pending_hold);
        d.pending_hold = 0.0;
    }
    // Marks holds that the render thread branch cuts to half a second; the other branch keeps
    // their full length.
    const bool short_hold =
        !forced && ((reason && std::strcmp(reason, "game entry") == 0 && hold > 0.0) || pending_longer);

    const int active = s_ops->render_thread_active() ? 1 : 0;
    // Done before sampling, so the interval goes to the controller that is now in charge. An
    // earlier reason is kept, and the hold lasts at least 1 s while the new measurements settle.
    if (active != d.rt_mode) {
        switch_mode(active);
        if (!reason) reason = active ? "render thread started" : "render thread stopped";
        hold = std::max(hold, 1.0);
    }

    int level;
    if (!d.rt_mode) {
        if (hold > 0.0) dynres_hold(&d.fl, now_s, hold);
        // What remains of the interval after waiting and presenting: 16.7 ms with 6 ms of pacer
        // wait, 1 ms of swap and 2 ms of pass leaves 7.7 ms.
        const double work = dt - double(wait) / f - blend_wait - swap - pass - extra - double(step) / f;
        keep_reason(reason, d.fl.c.hold_until, now_s);
        d.last_work = work;
        const DynresSample smp{period, dt, work, forced};
        level = dynres_sample(&d.fl, now_s, &smp);
        // One row per finished window, not per sample.
        if (d.fl.c.windows != d.fl_windows_seen) {
            d.fl_windows_seen = d.fl.c.windows;
            if (trace())
                std::fprintf(trace(), "%.3f,%d,%.3f,%d,%.2f,%s\n", now_s - d.start_s, level, d.fl.c.load, d.fl.c.late,
                             d.fl.c.rate, decision_now(d.fl.c, now_s));
        }
    } else {
        if (short_hold) hold = std::min(hold, 0.5);
        // Matches on the text set above, so rewording one of those reasons also means changing it
        // here.
        if (reason && (std::strcmp(reason, "savestate load") == 0 || std::strcmp(reason, "game entry") == 0 ||
                       std::strcmp(reason, "window resize") == 0))
            dynrt_arm_descent(&d.rt);
        if (hold > 0.0) dynrt_hold(&d.rt, now_s, hold);
        keep_reason(reason, d.rt.c.hold_until, now_s);
        // As used below: 0 frames, 1 the nanoseconds charged to the sample, 2 CPU and 3 GPU
        // nanoseconds, 4 frames with a GPU time. The status text reports 5 as dropped frames.
        uint64_t c[6] = {};
        s_ops->render_thread_costs(c);
        uint64_t dc[6];
        for (int i = 0; i < 6; ++i) dc[i] = c[i] - d.rt_base[i];
        std::memcpy(d.rt_base, c, sizeof c);
        d.acc_cpu_ms += double(dc[2]) * 1e-6;
        d.acc_gpu_ms += double(dc[3]) * 1e-6;
        d.acc_frames += dc[0];
        d.acc_gpu_frames += dc[4];
        RtStats rs{};
        s_ops->ring_stats(&rs);
        const uint64_t bp_ns = rs.frame_wait_ns + rs.space_wait_ns;
        // Seconds spent waiting on the ring since the last sample, for a frame or for space.
        const double bp = double(bp_ns - d.bp_base_ns) * 1e-9;
        d.bp_base_ns = bp_ns;
        uint64_t gen = 0, meas = 0, cost = 0;
        s_ops->frame_gen_costs(&gen, &meas, &cost);
        // Only some generated frames are measured, so their average stands for all: 2 measured at
        // 3 ms together give 1.5 ms each, and 4 generated add 6 ms. With nothing new measured the
        // last average stays in use.
        if (meas > d.fg_measured) d.fg_per_frame_s = double(cost - d.fg_cost_ns) * 1e-9 / double(meas - d.fg_measured);
        if (gen > d.fg_generated) d.fg_gen_s += double(gen - d.fg_generated) * d.fg_per_frame_s;
        d.fg_generated = gen;
        d.fg_measured = meas;
        d.fg_cost_ns = cost;
        double handed = 0.0;
        // Generation time is saved up until a sample contains a finished frame to charge it to; a
        // forced sample throws it away.
        if (forced) {
            d.fg_gen_s = 0.0;
        } else if (dc[0] >= 1) {
            handed = d.fg_gen_s;
            d.fg_gen_s = 0.0;
        }
        // The handed time is part of the cost and is also passed by itself, so it can be told
        // apart from the drawing load.
        const DynrtSample smp{period, dt, int(dc[0]), double(dc[1]) * 1e-9 + handed, bp, forced, handed};
        const int before = d.rt.c.level;
        level = dynrt_sample(&d.rt, now_s, &smp);
        // A drop in level ends the frame generation hold. Otherwise one is asked for only when the
        // load without frame generation fills the budget by itself: with a margin of 0.1, from 0.9
        // upwards.
        if (level < before)
            s_ops->frame_gen_hold(0, 0.25);
        else if (d.rt.over_count > 0 && d.rt.load_nofg >= 1.0 - d.rt.p.budget_margin)
            s_ops->frame_gen_hold(1, 0.1);
        if (d.rt.c.windows != d.rt_windows_seen) {
            d.rt_windows_seen = d.rt.c.windows;
            // CPU and GPU have separate frame counts because not every frame need have a GPU time;
            // a window without any gives 0.
            const double cpu_ms = d.acc_frames ? d.acc_cpu_ms / double(d.acc_frames) : 0.0;
            const double gpu_ms = d.acc_gpu_frames ? d.acc_gpu_ms / double(d.acc_gpu_frames) : 0.0;
            // Cleared whether or not a trace is open, so each window averages its own frames.
            d.acc_cpu_ms = d.acc_gpu_ms = 0.0;
            d.acc_frames = d.acc_gpu_frames = 0;
            if (trace()) {
                // These rows have other columns than the heading written at set-up, so their own
                // heading goes in once, before the first of them.
                if (!d.rt_header) {
                    d.rt_header = 1;
                    std::fputs("# render thread: t_s,level,load,bp_share,guest_hz,cpu_ms,gpu_ms,guest_bound,decision\n",
                               trace());
                }
                std::fprintf(trace(), "%.3f,%d,%.3f,%.3f,%.2f,%.2f,%.2f,%d,%s\n", now_s - d.start_s, level,
                             d.rt.c.load, d.rt.wait, d.rt.c.rate, cpu_ms, gpu_ms, d.rt.guest_bound,
                             decision_now(d.rt.c, now_s));
                std::fflush(trace());
            }
        }
    }
    dynres_apply_level(level);
}

// Returns the level the controller settled on, or -1 when the feature is off. The step is made
// here without waiting for the next feed, and switch_mode keeps the force if the mode changes.
int psx_dynres_force(int level) {
    if (!g_dynres.enabled) return -1;
    const int lv = g_dynres.rt_mode ? dynrt_force(&g_dynres.rt, level) : dynres_force(&g_dynres.fl, level);
    dynres_apply_level(lv);
    return lv;
}

// Any pointer may be null. While the feature is off the level comes from the renderer and the
// floor reads 0.
void psx_dynres_summary(int* enabled, int* level, int* floor, int* ceiling) {
    const DynCtlCore& c = g_dynres.rt_mode ? g_dynres.rt.c : g_dynres.fl.c;
    if (enabled) *enabled = g_dynres.enabled;
    if (level) *level = g_dynres.enabled ? c.level : current_level();
    if (floor) *floor = g_dynres.enabled ? g_dynres.floor : 0;
    if (ceiling) *ceiling = g_dynres.ceiling;
}

// Writes members without the enclosing braces. Returns 0 for a missing buffer or when the text did
// not fit, in which case the buffer holds a cut-off fragment that must not be used.
int psx_dynres_status_json(char* buf, size_t size) {
    if (!buf || !size) return 0;
    const DynresSetup& d = g_dynres;
    const double now_s = now_seconds();
    GlDynresStats st{};
    s_ops->stats(&st);
    char blocked[256];
    up_blocked_text(blocked, sizeof blocked, now_s);
    const DynCtlCore& c = d.rt_mode ? d.rt.c : d.fl.c;
    const char* hold = d.hold_reason ? d.hold_reason : "";
    const double hold_s = std::max(0.0, c.hold_until - now_s);
    const double down_s = std::max(0.0, c.down_until - now_s);
    const int lines = c.level * ref_lines();
    using ull = unsigned long long;
    int n;
    if (!d.rt_mode) {
        n = std::snprintf(
            buf, size,
            "\"enabled\":%d,\"requested\":%d,\"ceiling\":%d,\"floor\":%d,\"level\":%d,\"internal_lines\":%d,"
            "\"forced\":%d,\"load\":%.3f,\"late\":%d,\"vblank_hz\":%.2f,\"scaled_share\":%.3f,\"hold\":\"%s\","
            "\"hold_s\":%.2f,\"last_reason\":\"%s\",\"downs\":%llu,\"ups\":%llu,\"undos\":%llu,\"relapses\":%llu,"
            "\"windows\":%llu,\"held_windows\":%llu,\"steps\":%llu,\"deferred\":%llu,\"last_from\":%d,\"last_to\":%d,"
            "\"last_ms\":%.3f,\"last_interval_ms\":%.3f,\"last_prep_ms\":%.3f,\"last_seed_ms\":%.3f,"
            "\"last_rects_ms\":%.3f,\"last_wide_ms\":%.3f,\"hr_reallocs\":%llu,\"wide_reallocs\":%llu,"
            "\"step_cost_ms\":%.3f,\"down_blocked_s\":%.1f,\"up_blocked\":{%s}",
            d.enabled, setting_on(), d.ceiling, d.floor, c.level, lines, c.forced, c.load, c.late, c.rate, c.share,
            hold, hold_s, c.reason ? c.reason : "", ull(c.downs), ull(c.ups), ull(c.undos), ull(c.relapses),
            ull(c.windows), ull(c.held_windows), ull(st.steps), ull(st.deferred), int(st.last_from), st.last_to,
            st.last_ms, d.step_interval_ms, st.drain_ms, st.prep_ms, st.rects_ms, st.wide_ms, ull(st.hr_reallocs),
            ull(st.wide_reallocs), d.fl.step_cost * 1000.0, down_s, blocked);
    } else {
        // Totals, not differences, so these averages cover all frames counted so far, unlike the
        // trace's averages per window: 500,000,000 ns over 100 frames give 5 ms.
        uint64_t rc[6] = {};
        s_ops->render_thread_costs(rc);
        const double cpu_ms = rc[0] ? double(rc[2]) * 1e-6 / double(rc[0]) : 0.0;
        const double gpu_ms = rc[4] ? double(rc[3]) * 1e-6 / double(rc[4]) : 0.0;
        n = std::snprintf(
            buf, size,
            "\"mode\":\"render_thread\",\"enabled\":%d,\"requested\":%d,\"ceiling\":%d,\"floor\":%d,\"level\":%d,"
            "\"internal_lines\":%d,\"forced\":%d,\"load\":%.3f,\"budget\":%.3f,\"bp_share\":%.3f,\"guest_hz\":%.2f,"
            "\"cpu_ms\":%.3f,\"gpu_ms\":%.3f,\"guest_bound\":%d,\"over\":%d,\"scaled_share\":%.3f,\"hold\":\"%s\","
            "\"hold_s\":%.2f,\"last_reason\":\"%s\",\"downs\":%llu,\"ups\":%llu,\"undos\":%llu,\"relapses\":%llu,"
            "\"windows\":%llu,\"held_windows\":%llu,\"guest_bound_windows\":%llu,\"thin_windows\":%llu,"
            "\"steps\":%llu,\"last_from\":%d,\"last_to\":%d,\"last_ms\":%.3f,\"frames_measured\":%llu,"
            "\"gpu_frames\":%llu,\"frames_dropped\":%llu,\"down_blocked_s\":%.1f,\"up_blocked\":{%s},"
            "\"fast_downs\":%llu,\"descent_armed\":%d",
            d.enabled, setting_on(), d.ceiling, d.floor, c.level, lines, c.forced, c.load, 1.0 - d.rt.p.budget_margin,
            d.rt.wait, c.rate, cpu_ms, gpu_ms, d.rt.guest_bound, d.rt.over, c.share, hold, hold_s,
            c.reason ? c.reason : "", ull(c.downs), ull(c.ups), ull(c.undos), ull(c.relapses), ull(c.windows),
            ull(c.held_windows), ull(d.rt.guest_bound_windows), ull(d.rt.thin_windows), ull(st.steps),
            int(st.last_from), st.last_to, st.last_ms, ull(rc[0]), ull(rc[4]), ull(rc[5]), down_s, blocked,
            ull(d.rt.fast_downs), d.rt.descent_armed);
    }
    // snprintf returns the length the full text needs, so a result equal to size already means the
    // last character was lost.
    return n >= 0 && size_t(n) < size ? 1 : 0;
}

// Leaves the feature off until dynres_setup runs again. The renderer's present level and the host
// table are not touched.
void dynres_power_on_reset(void) {
    close_trace();
    g_dynres = DynresSetup{};
    dynres_init(&g_dynres.fl, nullptr, 1, 1, 1);
    dynrt_init(&g_dynres.rt, nullptr, 1, 1, 1);
}

}  // extern "C"
