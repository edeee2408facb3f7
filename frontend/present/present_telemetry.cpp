/*
 * Measures how the emulator is running and reports it as text: a periodic frame report, a
 * performance cadence line with an optional benchmark window, an FPS readout and a stack depth
 * profile. frame_telemetry_tick() runs the four in turn. Each report but the stack profile is
 * switched by the environment and works by subtracting a stored baseline from running totals, so
 * its first pass only records that baseline. Other code feeds wait and work times in through the
 * telemetry_note_* functions, in host counter ticks. Clocks and frame numbers come through a
 * replaceable table of functions.
 */
#include "frontend/present/present_telemetry.h"

#include <pthread.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "debug/rings/video_telemetry.h"
#include "frontend/command_line.h"
#include "frontend/frontend_services.h"
#include "frontend/host/host_audio.h"
#include "frontend/host/host_platform.h"
#include "frontend/host/host_window.h"
#include "frontend/pause_loops.h"
#include "frontend/present/present_cadence.h"
#include "frontend/present/present_dynres.h"
#include "frontend/present/present_netplay.h"
#include "frontend/present/present_pacer.h"
#include "render/effects/framegen/fg_control.h"
#include "render/gl/gl_diag.h"
#include "render/gl/gl_host.h"
#include "render/gl/gl_state.h"
#include "render/gl/scale/gl_dynres.h"
#include "render/gl/thread/gl_rth.h"
#include "render/gl/thread/rt_ring.h"
#include "render/gl/xr/openxr_bridge.h"
#include "runtime/config/run_settings.h"
#include "runtime/core/cpu/interp.h"
#include "runtime/core/timing/video_timing.h"
#include "runtime/devices/spu/audio_trace.h"
#include "runtime/diag/hooks.h"
#include "runtime/gpu/pass/render_pass.h"
#include "runtime/host/env.h"
#include "runtime/host/host_osd.h"
#include "runtime/overlay/native_dispatch.h"
#include "runtime/overlay/overlay_autocapture.h"
#include "runtime/overlay/overlay_capture.h"
#include "runtime/state/netplay.h"

uint32_t g_stack_frame_now = 0;
uint32_t g_stack_used_now_kb = 0;
uint32_t g_stack_used_max_kb = 0;
StackProfSample g_stack_prof[PSX_STACK_PROF_SAMPLES] = {};
// Counts all samples ever taken; the slot in g_stack_prof is this value modulo the array size.
uint32_t g_stack_prof_seq = 0;
uint64_t g_frame_report_wait_ticks = 0;

namespace {

uint64_t default_mono_ns() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return uint64_t(ts.tv_sec) * 1000000000ull + uint64_t(ts.tv_nsec);
}
uint64_t default_ticks_ms() { return default_mono_ns() / 1000000ull; }
uint64_t default_frames() { return g_frame_count; }

const TelemetryHostOps k_default_ops = {default_ticks_ms,  frame_pacer_counter,    frame_pacer_frequency,
                                        default_mono_ns,   default_frames,         psx_video_timing_is_pal};
// Never null: the setter replaces a null table with the default one.
const TelemetryHostOps* s_ops = &k_default_ops;

uint64_t freq() {
    const uint64_t f = s_ops->frequency();
    // Keeps the divisions in secs() defined when the host reports no frequency.
    return f ? f : 1;
}
double secs(uint64_t ticks) { return double(ticks) / double(freq()); }
double ms(uint64_t ticks) { return secs(ticks) * 1000.0; }

// ---- frame report -----------------------------------------------------------

struct FrameReport {
    // -1 means the environment has not been read yet, 0 means off, and a positive value is the
    // reporting period.
    int interval_ms = -1;
    uint64_t first_ticks, last_ticks, last_frames, last_pc, last_wait, last_q_ns, last_busy_ns, last_gen, last_real;
};
FrameReport s_report;

// Adds up the three ring waits that the frame report counts as idle time, not as emulation work.
uint64_t ring_wait_ns(const RtStats& s) { return s.frame_wait_ns + s.space_wait_ns + s.acquire_ns; }

// Called every frame, but prints only when the period has elapsed. Rates are divided by the time
// that really passed, so a late tick does not inflate them.
void frame_report_tick(void) {
    FrameReport& r = s_report;
    if (r.interval_ms < 0) {
        // Clearing the record also discards old baselines; a result of 0 then keeps the report off
        // until forget_switches() or a power-on reset restores -1.
        r = FrameReport{};
        r.interval_ms = int(env_int("PSX_FRAME_REPORT_MS", 0, 1, INT32_MAX, ENV_DECIMAL));
        if (r.interval_ms <= 0) return;
        r.first_ticks = r.last_ticks = s_ops->ticks_ms();
        r.last_frames = s_ops->frames();
        r.last_pc = s_ops->counter();
        r.last_wait = g_frame_report_wait_ticks;
        // The baselines below are needed because these totals may already be far from zero when
        // reporting starts.
        RtStats rt{};
        rt_get_stats(&rt);
        r.last_q_ns = ring_wait_ns(rt);
        r.last_busy_ns = rt.render_busy_ns;
        gl_renderer_frame_gen_counts(&r.last_gen, &r.last_real);
        std::printf("kelvane: frame report every %d ms\n", r.interval_ms);
        return;
    }
    if (r.interval_ms <= 0) return;
    const uint64_t now = s_ops->ticks_ms();
    if (now - r.last_ticks < uint64_t(r.interval_ms)) return;
    const uint64_t frames = s_ops->frames();
    const uint64_t pc = s_ops->counter();
    RtStats rt{};
    rt_get_stats(&rt);
    uint64_t gen = 0, real = 0;
    gl_renderer_frame_gen_counts(&gen, &real);
    GlDynresStats dyn{};
    gl_renderer_dynres_stats(&dyn);
    // Wall time comes from the high-resolution counter, the period check from the millisecond
    // clock. A counter that did not advance gives 0, which the ratios below treat as "no figure".
    const double wall = pc > r.last_pc ? secs(pc - r.last_pc) : 0.0;
    const double interval_s = double(now - r.last_ticks) / 1000.0;
    const double total_s = double(now - r.first_ticks) / 1000.0;
    const double fps = interval_s > 0.0 ? double(frames - r.last_frames) / interval_s : 0.0;
    const double avg = total_s > 0.0 ? double(frames) / total_s : 0.0;
    // Two units meet here: pacer waits are counter ticks, ring waits are nanoseconds; both become
    // seconds. With 1.0 s of wall time and 0.4 s of waits, emu_busy is 60%.
    const double waits = secs(g_frame_report_wait_ticks - r.last_wait) + double(ring_wait_ns(rt) - r.last_q_ns) / 1e9;
    const double emu_busy = wall > 0.0 ? (1.0 - waits / wall) * 100.0 : 0.0;
    const double render_busy = wall > 0.0 && gl_renderer_render_thread_active()
                                   ? double(rt.render_busy_ns - r.last_busy_ns) / 1e9 / wall * 100.0
                                   : 0.0;
    std::printf("kelvane: frames=%llu elapsed_ms=%llu fps=%.1f avg_fps=%.1f emu_busy=%.1f%% render_busy=%.1f%% "
                "dynres=%d load=%.2f gen_fps=%.1f real_fps=%.1f\n",
                (unsigned long long)frames, (unsigned long long)(now - r.first_ticks), fps, avg, emu_busy,
                render_busy, dyn.level, g_dynres.rt.c.load, wall > 0.0 ? double(gen - r.last_gen) / wall : 0.0,
                wall > 0.0 ? double(real - r.last_real) / wall : 0.0);
    std::fflush(stdout);
    // All baselines move together, so the next line describes one and the same interval in every
    // column.
    r.last_ticks = now;
    r.last_frames = frames;
    r.last_pc = pc;
    r.last_wait = g_frame_report_wait_ticks;
    r.last_q_ns = ring_wait_ns(rt);
    r.last_busy_ns = rt.render_busy_ns;
    r.last_gen = gen;
    r.last_real = real;
}

// ---- runtime performance diagnostics ----------------------------------------

struct PerfSnapshot {
    // Running totals at one moment; consumers subtract two snapshots. guest, pacer, autocapture
    // and provider are in host counter ticks, like counter itself. first_div and
    // capture_last_delta are printed as they stand, not subtracted.
    uint64_t counter, frame, guest, pacer, autocapture, provider;
    uint64_t dirty_insns, dirty_dispatches;
    uint64_t native, interp, invalidations, stale, revalidations;
    int loads;
    uint32_t unregistered;
    uint64_t shadow_calls, shadow_div;
    uint32_t first_div;
    uint64_t capture_triggers, capture_last_delta;
    uint32_t capture_overlays;
};

struct RuntimePerf {
    int initialized = 0;
    int enabled = 0;
    // Used when the environment gives no period, or one that is rejected.
    unsigned interval_ms = 5000;
    uint64_t frame_end_counter = 0;
    uint64_t guest = 0, pacer = 0, autocapture = 0, provider = 0;
    // These only move forward: armed by a valid window, started at its first frame, done after the
    // one report.
    int bench_armed = 0, bench_started = 0, bench_done = 0;
    unsigned long long bench_start = 0, bench_end = 0;
    PerfSnapshot bench_from{};
};
RuntimePerf s_runtime_perf;

// Baselines of the cadence line. The figures outside PerfSnapshot are here because the benchmark
// does not use them.
struct PerfDiagTick {
    int have_last = 0;
    PerfSnapshot last{};
    uint64_t last_spu = 0;
    uint64_t last_overlay_load_us = 0;
    GlUploadDiag last_up{};
    uint64_t last_underruns = 0, last_overflows = 0;
};
PerfDiagTick s_diag;

PerfSnapshot take_snapshot(void) {
    PerfSnapshot s{};
    s.counter = s_ops->counter();
    s.frame = s_ops->frames();
    s.guest = s_runtime_perf.guest;
    s.pacer = s_runtime_perf.pacer;
    s.autocapture = s_runtime_perf.autocapture;
    s.provider = s_runtime_perf.provider;
    s.dirty_insns = g_dirty_ram_insns_run;
    s.dirty_dispatches = g_dirty_window_dispatches;
    // These locals only satisfy the call's parameter list; apart from dlls, which becomes loads,
    // their values are dropped.
    int dlls = 0, dlls_again = 0;
    uint32_t lw_pc = 0, lw_addr = 0, lw_size = 0;
    overlay_loader_get_counters(&dlls, &s.invalidations, &s.unregistered, &s.native, &s.interp, &s.stale, &lw_pc,
                                &lw_addr, &lw_size, &dlls_again, &s.revalidations);
    s.loads = dlls;
    overlay_loader_get_shadow_summary(&s.shadow_calls, &s.shadow_div, &s.first_div);
    int enabled = 0;
    overlay_autocapture_get_status(&enabled, &s.capture_triggers, &s.capture_last_delta);
    s.capture_overlays = overlay_capture_count();
    return s;
}

// A whole base-10 integer, else false.
bool parse_whole(const char* text, long long* out) {
    int64_t v = 0;
    if (!env_parse_int(text, ENV_WHOLE, &v)) return false;
    *out = v;
    return true;
}

// Accepts "start:end" in frame numbers. "600:1200" is valid; "0:100" fails because start must be
// at least 1, and "600:600" because the window would be empty. The outputs are written only on
// success.
bool parse_bench_window(const char* text, unsigned long long* start, unsigned long long* end) {
    const char* colon = text ? std::strchr(text, ':') : nullptr;
    if (!colon) return false;
    // The first number is copied out because parse_whole() expects its text to end where the
    // number ends.
    const std::string a(text, size_t(colon - text));
    long long s = 0, e = 0;
    if (!parse_whole(a.c_str(), &s) || !parse_whole(colon + 1, &e)) return false;
    if (s < 1 || e <= s) return false;
    *start = (unsigned long long)s;
    *end = (unsigned long long)e;
    return true;
}

void perf_setup(void) {
    RuntimePerf& p = s_runtime_perf;
    // Clears the accumulated times as well, so initialized has to be set after this line, not
    // before.
    p = RuntimePerf{};
    p.initialized = 1;
    p.enabled = env_flag("PSX_RUNTIME_PERF_DIAG", ENV_NONZERO, 0);
    // Passed on even when off, so the runtime's own timing switch follows this one.
    psx_runtime_perf_set_enabled(p.enabled);
    if (!p.enabled) return;
    if (const char* v = env_text("PSX_RUNTIME_PERF_DIAG_MS"); v && *v) {
        // The default of -1 is outside the valid range, which makes a missing number recognisable;
        // the 5000 ms default then stays.
        if (const int64_t n = env_int("PSX_RUNTIME_PERF_DIAG_MS", -1, 250, 600000, ENV_WHOLE | ENV_CLAMP); n > 0)
            p.interval_ms = unsigned(n);
        else
            env_bad_text("PSX_RUNTIME_PERF_DIAG_MS", v, "expected 250..600000 ms");
    }
    if (const char* v = env_text("PSX_BENCH_WINDOW"); v && *v) {
        if (parse_bench_window(v, &p.bench_start, &p.bench_end))
            p.bench_armed = 1;
        else
            env_bad_text("PSX_BENCH_WINDOW", v, "expected start:end, start >= 1, end > start");
    }
    std::printf("kelvane: runtime perf diagnostics enabled: interval=%u ms", p.interval_ms);
    if (p.bench_armed) std::printf(", bench=%llu:%llu", p.bench_start, p.bench_end);
    std::printf("\n");
    std::fflush(stdout);
}

// Reports a fixed range of frames once. The comparisons use "at or after", so a frame number that
// is jumped over still opens or closes the window, and the printed frames value is the distance
// really covered.
void bench_tick(void) {
    RuntimePerf& p = s_runtime_perf;
    if (!p.bench_armed || p.bench_done) return;
    const uint64_t frame = s_ops->frames();
    if (!p.bench_started && frame >= p.bench_start) {
        p.bench_from = take_snapshot();
        p.bench_started = 1;
        // Returning here keeps the opening and closing snapshots on different ticks.
        return;
    }
    if (!p.bench_started || frame < p.bench_end) return;
    const PerfSnapshot a = p.bench_from, b = take_snapshot();
    std::printf(
        "[BENCH] window=%llu:%llu frames=%llu wall_ms=%.3f guest_work_ms=%.3f pacer_ms=%.3f "
        "autocapture_main_ms=%.3f provider_poll_ms=%.3f dirty_insns=+%llu dirty_dispatches=+%llu "
        "overlay_native=+%llu overlay_interp=+%llu overlay_loads=+%u overlay_invalidations=+%u "
        "overlay_unregistered=+%u overlay_stale=+%llu overlay_revalidations=+%u capture_triggers=+%u "
        "capture_overlays=+%d capture_last_dispatch_delta=%llu\n",
        p.bench_start, p.bench_end, (unsigned long long)(b.frame - a.frame), ms(b.counter - a.counter),
        ms(b.guest - a.guest), ms(b.pacer - a.pacer), ms(b.autocapture - a.autocapture), ms(b.provider - a.provider),
        (unsigned long long)(b.dirty_insns - a.dirty_insns),
        (unsigned long long)(b.dirty_dispatches - a.dirty_dispatches), (unsigned long long)(b.native - a.native),
        (unsigned long long)(b.interp - a.interp), unsigned(b.loads - a.loads),
        unsigned(b.invalidations - a.invalidations), unsigned(b.unregistered - a.unregistered),
        (unsigned long long)(b.stale - a.stale), unsigned(b.revalidations - a.revalidations),
        unsigned(b.capture_triggers - a.capture_triggers), int(b.capture_overlays - a.capture_overlays),
        (unsigned long long)b.capture_last_delta);
    std::fflush(stdout);
    p.bench_done = 1;
}

// The resampling ring's figures, or the legacy queue's while it is not ready.
void audio_figures(double* fill, uint64_t* underruns, uint64_t* overflows, double* corr) {
    double target = 0.0;
    int legacy = 0;
    int32_t rate = 0;
    psx_audio_out_stats(fill, &target, underruns, overflows, corr, &legacy, &rate);
}

void vr_line(void) {
    OpenXrStats xr{};
    psx_openxr_stats(&xr);
    // No VR line at all unless an OpenXR session is running.
    if (!xr.running) return;
    RenderStereoStats st{};
    render_stereo_get_stats(&st);
    RenderPassStats ps{};
    render_pass_get_stats(&ps);
    std::printf("kelvane: VR pairs=%llu shed=%llu empty=%llu failures=%llu avg_pair_ms=%.3f last_pair_ms=%.3f "
                "verify=%llu mismatch=%llu\n",
                (unsigned long long)st.eye_cycles[1], (unsigned long long)ps.discarded, (unsigned long long)xr.empty,
                (unsigned long long)xr.failures, ps.avg_pass_ms, ps.last_pass_ms,
                (unsigned long long)ps.verify_checks, (unsigned long long)ps.verify_mismatch);
}

void cadence_tick(void) {
    RuntimePerf& p = s_runtime_perf;
    PerfDiagTick& d = s_diag;
    AudioTraceStats at{};
    GlUploadDiag up{};
    uint64_t load_total_us = 0, load_max_us = 0, load_last_us = 0;
    double fill = 0.0, corr = 0.0;
    uint64_t underruns = 0, overflows = 0;
    // The first pass gathers every baseline and prints nothing, since there is no interval to
    // divide by yet.
    if (!d.have_last) {
        d.last = take_snapshot();
        audio_trace_get_stats(&at);
        d.last_spu = at.frames[0];
        gl_renderer_runtime_diag(&d.last_up);
        overlay_loader_get_load_timing(&d.last_overlay_load_us, &load_max_us, &load_last_us);
        audio_figures(&fill, &d.last_underruns, &d.last_overflows, &corr);
        d.have_last = 1;
        return;
    }
    const uint64_t now = s_ops->counter();
    // Converts the period to counter ticks: 5000 ms at 1000000000 ticks per second is 5000000000
    // ticks.
    if (now - d.last.counter < uint64_t(p.interval_ms) * freq() / 1000u) return;
    const PerfSnapshot b = take_snapshot();
    // A reference into the stored baseline, not a copy, so d.last must stay untouched until the
    // line has been printed.
    const PerfSnapshot& a = d.last;
    const double wall = secs(b.counter - a.counter);
    // A zero interval is replaced by one second, which keeps the rates finite.
    const double w = wall > 0.0 ? wall : 1.0;
    audio_trace_get_stats(&at);
    gl_renderer_runtime_diag(&up);
    overlay_loader_get_load_timing(&load_total_us, &load_max_us, &load_last_us);
    audio_figures(&fill, &underruns, &overflows, &corr);
    uint32_t hot_owner = 0;
    // Fetched only when a line is due, and printed without subtracting a baseline.
    const uint64_t hot = overlay_loader_take_hot_native(&hot_owner);
    std::printf(
        "kelvane: runtime cadence: guest=%.2f Hz, spu=%.1f Hz, audio_fill=%.1f ms, underruns=+%llu, overflows=+%llu, "
        "corr=%+.5f; GL upload=%.1f calls/s %.1f rect/s %.2f Mpix/s, cpu=%.1f tex=%.1f draw=%.1f ms/s; work "
        "guest=%.1f pacer=%.1f autocapture=%.1f provider_poll=%.1f ms/s, dirty=%.0f insn/s %.0f dispatch/s; overlay "
        "native=+%llu interp=+%llu hot_native_owner=0x%08X/activations>=+%llu shadow=+%llu div=+%llu "
        "first_div=0x%08X loads=+%u revalidations=+%u load_wall=%.1f ms max=%.1f last=%.1f ms; capture "
        "triggers=+%u overlays=+%d last_dispatch_delta=%llu\n",
        double(b.frame - a.frame) / w, double(at.frames[0] - d.last_spu) / w, fill,
        (unsigned long long)(underruns - d.last_underruns), (unsigned long long)(overflows - d.last_overflows), corr,
        double(up.flushes - d.last_up.flushes) / w, double(up.rects - d.last_up.rects) / w,
        double(up.pixels - d.last_up.pixels) / w / 1e6, ms(up.convert_ticks - d.last_up.convert_ticks) / w,
        ms(up.upload_ticks - d.last_up.upload_ticks) / w, ms(up.draw_ticks - d.last_up.draw_ticks) / w,
        ms(b.guest - a.guest) / w, ms(b.pacer - a.pacer) / w, ms(b.autocapture - a.autocapture) / w,
        ms(b.provider - a.provider) / w, double(b.dirty_insns - a.dirty_insns) / w,
        double(b.dirty_dispatches - a.dirty_dispatches) / w, (unsigned long long)(b.native - a.native),
        (unsigned long long)(b.interp - a.interp), hot_owner, (unsigned long long)hot,
        (unsigned long long)(b.shadow_calls - a.shadow_calls), (unsigned long long)(b.shadow_div - a.shadow_div),
        b.first_div, unsigned(b.loads - a.loads), unsigned(b.revalidations - a.revalidations),
        double(load_total_us - d.last_overlay_load_us) / 1000.0, double(load_max_us) / 1000.0,
        double(load_last_us) / 1000.0, unsigned(b.capture_triggers - a.capture_triggers),
        int(b.capture_overlays - a.capture_overlays), (unsigned long long)b.capture_last_delta);
    vr_line();
    std::fflush(stdout);
    // From here on a no longer holds the old snapshot; every use of it has to stay above.
    d.last = b;
    d.last_spu = at.frames[0];
    d.last_up = up;
    d.last_overlay_load_us = load_total_us;
    d.last_underruns = underruns;
    d.last_overflows = overflows;
}

void runtime_perf_diag_tick(void) {
    RuntimePerf& p = s_runtime_perf;
    // Reads the switches on the first tick, and again after forget_switches().
    if (!p.initialized) perf_setup();
    if (!p.enabled) return;
    // Guest work: from the end of the previous host frame to this one's start.
    const uint64_t end_ns = psx_runtime_perf_frame_end_ns();
    const uint64_t now_ns = s_ops->mono_ns();
    // A zero end time means no previous frame end is known, so nothing is added. The product needs
    // 128 bits: at 1000000000 ticks per second, a span of about 18.4 seconds would already
    // overflow 64.
    if (end_ns && now_ns > end_ns)
        p.guest += uint64_t((unsigned __int128)(now_ns - end_ns) * freq() / 1000000000u);
    // Both run after this frame's guest time was added, so a snapshot taken now includes it.
    bench_tick();
    cadence_tick();
}

// ---- FPS readout --------------------------------------------------------------

uint64_t s_fps_last_time = 0;  // counter
uint64_t s_fps_last_frame = 0;
// 0 asks the next tick to take a fresh baseline instead of measuring.
int s_fps_stamped = 0;

// Netplay timing: counted only while a netplay session runs.
const EnvFlag s_np_timing_env{"PSX_NETPLAY_TIMING", ENV_UNLESS_EXACTLY_0 | ENV_EMPTY_IS_UNSET, 0};
uint64_t s_np_timing_frames = 0, s_np_guest_ticks = 0, s_np_admit_ticks = 0;

// The caller must make sure that at least one netplay frame was counted, because the averages
// divide by that number.
void fps_line_netplay(double fps, double speed, uint64_t frames) {
    uint32_t gaps[128];
    const int n = netplay_take_present_gaps(gaps, 128);
    std::sort(gaps, gaps + n);
    // Picks from the sorted gaps by integer arithmetic: with 20 gaps the index is 19 * 95 / 100 =
    // 18, the second largest. An empty list prints zeros.
    const uint32_t p95 = n > 0 ? gaps[(n - 1) * 95 / 100] : 0;
    const uint32_t max = n > 0 ? gaps[n - 1] : 0;
    const double f = double(s_np_timing_frames);
    const uint64_t guest_total = s_np_guest_ticks;
    const double replay = guest_total ? double(psx_netplay_rb_take_replay_ticks()) / double(guest_total) * 100.0 : 0.0;
    std::fprintf(stderr,
                 "[FPS] game: %.1f fps (%.2fx) | frames: %llu | guest=%.2f ms/f admit=%.2f ms/f replay=%.0f%% "
                 "present_gap_p95=%u ms max=%u ms (n=%llu)\n",
                 fps, speed, (unsigned long long)frames, ms(s_np_guest_ticks) / f, ms(s_np_admit_ticks) / f, replay,
                 p95, max, (unsigned long long)n);
    // The averages start over with every printed line, so they describe only the time since the
    // last one.
    s_np_timing_frames = s_np_guest_ticks = s_np_admit_ticks = 0;
}

void fps_telemetry_tick(void) {
    // A negative value means the environment has not been consulted yet.
    if (g_fps_telemetry_enabled < 0) g_fps_telemetry_enabled = env_flag("PSX_FPS_TELEMETRY", ENV_NONZERO, 0);
    if (!g_fps_telemetry_enabled || psx_netplay_in_load_barrier()) return;
    const uint64_t now = s_ops->counter();
    const uint64_t frame = s_ops->frames();
    const bool headless = g_headless || !g_host_present.window;
    if (!s_fps_stamped) {
        s_fps_last_time = now;
        s_fps_last_frame = frame;
        s_fps_stamped = 1;
        // Saved only while the copy is empty. Later titles are built from it, so suffixes do not
        // pile up on one another.
        if (!headless && !g_fps_saved_title[0])
            std::snprintf(g_fps_saved_title, sizeof g_fps_saved_title, "%s", host_window_title(g_host_present.window));
        return;
    }
    const double elapsed = secs(now - s_fps_last_time);
    // The baseline is kept until a full second has passed, so the rate is averaged over at least
    // that long.
    if (elapsed < 1.0) return;
    const uint64_t frames = frame - s_fps_last_frame;
    const double fps = double(frames) / elapsed;
    // Speed relative to the console's nominal rate: 59.94 fps is 1.00x on NTSC, while 30 fps on
    // PAL is 0.60x.
    const double speed = fps / (s_ops->is_pal() ? 50.0 : 59.94);
    // Stays 0 without active interpolation, and the texts below then leave out the Display part. A
    // configured rate takes precedence over the host's refresh rate.
    double display = 0.0;
    if (g_host_present.gl_active && gl_renderer_interpolation_enabled())
        display = run_settings().present.frame_interpolation_fps > 0
                      ? double(run_settings().present.frame_interpolation_fps)
                      : g_present_cadence.host_refresh_hz;
    if (!headless) {
        char game[96];
        if (display > 0.0)
            std::snprintf(game, sizeof game, "  [Game %.0f fps %.2fx | Display %.0f fps]", fps, speed, display);
        else
            std::snprintf(game, sizeof game, "  [Game %.0f fps %.2fx]", fps, speed);
        std::string title = std::string(g_fps_saved_title) + game;
        // Cut before the Present part is appended, so a long game title cannot push that part out.
        if (title.size() > 255) title.resize(255);
        PsxVideoCadence c{};
        psx_video_telemetry_cadence(1000, 0, &c);
        char present[96];
        std::snprintf(present, sizeof present, " [Present %.1f fps, %u hitch, max %u ms]", c.fps, c.hitches,
                      c.max_us / 1000u);
        const std::string full = title + present;
        host_window_set_title(g_host_present.window, full.c_str());
        char status[96];
        if (display > 0.0)
            std::snprintf(status, sizeof status, "Game %.0f FPS  %.2fx | Display %.0f FPS", fps, speed, display);
        else
            std::snprintf(status, sizeof status, "Game %.0f FPS  %.2fx", fps, speed);
        host_osd_set_status(status);
    }
    // The frame count test also protects the divisions in fps_line_netplay().
    if (s_np_timing_env.get() == 1 && s_np_timing_frames > 0)
        fps_line_netplay(fps, speed, frame);
    else
        std::fprintf(stderr, "[FPS] game: %.1f fps (%.2fx) | frames: %llu\n", fps, speed, (unsigned long long)frame);
    std::fflush(stderr);
    s_fps_last_time = now;
    s_fps_last_frame = frame;
}

// ---- stack profile ------------------------------------------------------------

// The calling thread's stack base (its highest address), found once per thread.
uintptr_t stack_base(void) {
    thread_local uintptr_t base = 0;
    // A failed lookup leaves 0, which is not treated as cached, so the next call tries again.
    if (base) return base;
    pthread_attr_t attr;
    if (pthread_getattr_np(pthread_self(), &attr) != 0) return 0;
    void* addr = nullptr;
    size_t size = 0;
    // pthread_attr_getstack() returns the lowest address; adding the size gives the end from which
    // a downward-growing stack starts.
    if (pthread_attr_getstack(&attr, &addr, &size) == 0) base = uintptr_t(addr) + size;
    // pthread_getattr_np() may allocate inside attr, so it is released whether or not the stack
    // query worked.
    pthread_attr_destroy(&attr);
    return base;
}

// Puts the three switches back to their "not read yet" values, so the next tick reads the
// environment again.
void forget_switches(void) {
    s_report.interval_ms = -1;
    s_runtime_perf.initialized = 0;
    g_fps_telemetry_enabled = -1;
}

}  // namespace

extern "C" {

const TelemetryHostOps* telemetry_default_host_ops(void) { return &k_default_ops; }
// Only the pointer is kept, so the table must outlive its use; null goes back to the real clocks.
void telemetry_set_host_ops_for_test(const TelemetryHostOps* ops) { s_ops = ops ? ops : &k_default_ops; }

// Measures the distance from the stack base to this function's own frame, so it shows the depth at
// the tick, not the deepest point within a frame. A distance of 20480 bytes reads as 20 KB; an
// unknown base reads as 0.
void stack_profile_tick(uint32_t frame) {
    const uintptr_t base = stack_base();
    const uintptr_t here = uintptr_t(__builtin_frame_address(0));
    const uint32_t used = base > here ? uint32_t((base - here) / 1024u) : 0u;
    g_stack_frame_now = frame;
    g_stack_used_now_kb = used;
    if (used > g_stack_used_max_kb) g_stack_used_max_kb = used;
    if (frame % PSX_STACK_PROF_STRIDE == 0) {
        // The array is a ring: once full, a new sample replaces the oldest.
        g_stack_prof[g_stack_prof_seq % PSX_STACK_PROF_SAMPLES] = StackProfSample{frame, used};
        ++g_stack_prof_seq;
    }
}

void frame_telemetry_tick(void) {
    // Not cleared by the power-on reset, so the callback is registered once per process.
    static bool hooked = false;
    if (!hooked) {
        env_on_reset(forget_switches);
        hooked = true;
    }
    frame_report_tick();
    runtime_perf_diag_tick();
    fps_telemetry_tick();
    stack_profile_tick(uint32_t(s_ops->frames()));
}

// Feeds two separate totals because the frame report and the performance diagnostics can be
// switched on independently.
void telemetry_note_pacer_wait(uint64_t ticks) {
    g_frame_report_wait_ticks += ticks;
    s_runtime_perf.pacer += ticks;
}
void telemetry_note_autocapture(uint64_t ticks) { s_runtime_perf.autocapture += ticks; }
void telemetry_note_provider_poll(uint64_t ticks) { s_runtime_perf.provider += ticks; }
int runtime_perf_enabled(void) { return s_runtime_perf.enabled; }

void telemetry_note_netplay_frame(uint64_t guest_ticks, uint64_t admit_ticks) {
    // Counting only while the switch is on keeps fps_telemetry_tick() on its plain line otherwise.
    if (s_np_timing_env.get() != 1) return;
    ++s_np_timing_frames;
    s_np_guest_ticks += guest_ticks;
    s_np_admit_ticks += admit_ticks;
}

// The next tick then starts a new measuring window, and the time before it is left out of the
// rate.
void fps_telemetry_restamp(void) { s_fps_stamped = 0; }

void present_telemetry_power_on_reset(void) {
    // The fresh record carries interval_ms = -1, so the environment is read again. Its baselines
    // are cleared along with g_frame_report_wait_ticks below; resetting only one of the two would
    // make the next unsigned difference meaningless.
    s_report = FrameReport{};
    s_runtime_perf = RuntimePerf{};
    s_diag = PerfDiagTick{};
    psx_runtime_perf_set_enabled(0);
    s_fps_stamped = 0;
    s_fps_last_time = s_fps_last_frame = 0;
    s_np_timing_frames = s_np_guest_ticks = s_np_admit_ticks = 0;
    g_frame_report_wait_ticks = 0;
    g_stack_frame_now = g_stack_used_now_kb = g_stack_used_max_kb = 0;
    std::memset(g_stack_prof, 0, sizeof g_stack_prof);
    g_stack_prof_seq = 0;
}
}
