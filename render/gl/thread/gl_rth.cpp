// The render thread, OpenGL side: start and stop, the take guard with the
// public and private VRAM copies, the guest frame boundary and the JSON.
#include "render/effects/framegen/fg_capture.h"
#include "render/effects/framegen/fg_control.h"
#include "render/effects/framegen/fg_tick.h"
#include "render/gl/thread/gl_rth.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "render/gl/draw/gl_batch.h"
#include "render/gl/draw/gl_coherence.h"
#include "render/gl/draw/gl_hd_cache.h"
#include "render/gl/gl_context.h"
#include "render/gl/gl_host.h"
#include "render/gl/gl_renderer.h"
#include "render/gl/gl_state.h"
#include "render/gl/present/gl_swap.h"
#include "render/gl/thread/gl_rt_backend.h"
#include "render/hd_textures/hd_textures.h"
#include "runtime/gpu/core/gpu.h"
#include "runtime/gpu/sw/sw_renderer.h"
#include "runtime/state/netplay.h"

std::atomic<bool> g_rth_on{false};
uint16_t* g_rth_vram_pub = nullptr;
uint16_t* g_rth_vram_priv = nullptr;
std::atomic<uint64_t> g_rth_presents{0}, g_rth_presents_stale{0};
std::atomic<uint64_t> g_rthf_out[6] = {};
std::atomic<int> g_rthf_want{0};

namespace {
constexpr int k_max_frames_in_flight = 8;
constexpr int k_json_acquires = 16;

void (*s_exec_for_test)(void*, const RtRecordHeader*, const uint8_t*) = nullptr;

// The renderer, the software rasteriser and the HD texture session see the
// same processor VRAM.
void bind_all(uint16_t* vram) {
    gl_renderer_bind_vram(vram);
    sw_renderer_rebind_vram(vram);
    // Only the pointer: a hand-over keeps what the session tracked.
    gpu_hd_textures_bind_vram(vram);
}

// What the render thread cannot carry: then the emulation thread keeps the
// context and draws directly.
bool eligible() {
    return g_gl_context.pipeline_ready && g_gl_context.handle && !g_gl_coherence.cpu_auth_dual &&
           !g_gl_coherence.depth24_skip_up && !(g_gl_coherence.hd_native_authority && g_rt_mirror.vram_upload_open) &&
           !gpu_display_is_depth24() && !gl_renderer_interpolation_enabled() && !g_pass_active &&
           !psx_netplay_active() && !psx_openxr_session_active() && gr_backend() == 1;
}

void take(const char* reason) {
    if (!g_rth_on.load(std::memory_order_relaxed) || rt_on_render_thread() || rt_held()) return;
    rt_acquire(reason);
    // Not only under HD-native authority: the render thread's processor copy
    // also holds writes still queued for upload to GL (single pixels, for
    // one), which public would otherwise lose.
    std::memcpy(g_rth_vram_pub, g_rth_vram_priv, k_rth_vram_bytes);
    bind_all(g_rth_vram_pub);
}

double ms(uint64_t ns) { return double(ns) / 1e6; }

// Quitting from the window or the menu ends the process with exit(): the
// threads must not run on into the teardown of what they use.
void stop_at_exit() { gl_renderer_render_thread_stop(); }
bool s_stop_at_exit = false;
}  // namespace

void gl_rth_ctx(void*, int on) {
    if (on) {
        host_gl_make_current(g_gl_window.window, g_gl_context.handle);
        return;
    }
    // A frame interrupted by a hand-over is dropped, not measured.
    if (rt_on_render_thread()) {
        fg_context_released();
        rth_measure_taint();
    }
    if (g_glFlush) g_glFlush();
    host_gl_make_current(g_gl_window.window, nullptr);
    if (rt_on_render_thread()) host_gl_thread_release();
}

extern "C" {

void gl_rth_acquire(const char* reason) { take(reason); }
void gl_renderer_render_thread_sync(const char* reason) { take(reason); }

int gl_renderer_render_thread_active(void) { return g_rth_on.load() ? 1 : 0; }

int gl_renderer_render_thread_start(int frames_in_flight) {
    if (g_rth_on.load()) return 1;
    if (!g_gl_context.handle || !g_gl_context.pipeline_ready || !gl_coh_vram() || !eligible()) return 0;
    auto* priv = static_cast<uint16_t*>(std::malloc(k_rth_vram_bytes));
    if (!priv) return 0;
    host_gl_set_hint("SDL_MAC_OPENGL_ASYNC_DISPATCH", "1");
    flush_batches(k_site_rth_start);
    flush_cpu_upload();
    g_rth_vram_pub = g_gl_coherence.bound_vram;
    g_rth_vram_priv = priv;
    std::memcpy(priv, g_rth_vram_pub, k_rth_vram_bytes);
    gl_rtb_refresh_mirrors();
    g_rt_mirror.sent_flat_backdrop = g_rt_mirror.sent_viewport_w = g_rt_mirror.sent_full_composite = -1;
    bind_all(priv);
    fg_capture_reset();
    g_rth_on.store(true);
    int frames = frames_in_flight < 2 ? 1 : frames_in_flight;
    if (frames > k_max_frames_in_flight) frames = k_max_frames_in_flight;
    if (!s_stop_at_exit) {
        std::atexit(stop_at_exit);
        s_stop_at_exit = true;
    }
    if (g_pt_want && !g_pt_on.load()) pt_gl_start();
    // The tick shows frame generation's in-between frames at their due times.
    const RtConfig cfg = {k_rt_ring_bytes, frames, s_exec_for_test ? s_exec_for_test : gl_rth_exec, gl_rth_ctx,
                          nullptr, fg_tick};
    if (rt_start(&cfg)) {
        gr_refresh_backend();
        return 1;
    }
    pt_end();
    g_rth_on.store(false);
    bind_all(g_rth_vram_pub);
    std::free(priv);
    g_rth_vram_priv = nullptr;
    return 0;
}

void gl_renderer_render_thread_stop(void) {
    if (!g_rth_on.load()) return;
    const int held = rt_held();
    rt_stop();
    pt_end();
    // As at a take: private holds what the render thread wrote last.
    if (!held) std::memcpy(g_rth_vram_pub, g_rth_vram_priv, k_rth_vram_bytes);
    bind_all(g_rth_vram_pub);
    std::free(g_rth_vram_priv);
    g_rth_vram_priv = nullptr;
    g_rth_on.store(false);
    gr_refresh_backend();
}

void gl_renderer_render_thread_frame_boundary(void) {
    if (!g_rth_on.load()) return;
    fg_note_guest_frame();
    const bool ok = eligible();
    if (rt_held() && ok) {
        std::memcpy(g_rth_vram_priv, g_rth_vram_pub, k_rth_vram_bytes);
        bind_all(g_rth_vram_priv);
        gl_rtb_refresh_mirrors();
        rt_release();
    }
    if (!rt_held() && !ok && !rt_on_render_thread()) take("ineligible");
    if (!rt_held() && (g_rthf_want.load() || gl_renderer_frame_generation())) {
        if (uint8_t* p = rt_cmd_begin(RT_OP_FRAME_MARK, 0, 4)) {
            std::memset(p, 0, 4);
            rt_cmd_commit();
        }
    }
    rt_frame_end();
}

void gl_renderer_render_thread_measure(int on) { g_rthf_want.store(on ? 1 : 0); }

void gl_renderer_render_thread_costs(uint64_t* out) {
    if (!out) return;
    for (int i = 0; i < 6; ++i) out[i] = g_rthf_out[i].load();
}

int gl_renderer_render_thread_json(char* buf, size_t size) {
    if (!buf || !size) return 0;
    RtStats st;
    rt_get_stats(&st);
    int n = std::snprintf(
        buf, size,
        "\"active\":%d,\"held\":%d,\"max_frames\":%d,\"records\":%llu,\"bytes\":%llu,\"frames_produced\":%llu,"
        "\"frames_consumed\":%llu,\"presents\":%llu,\"presents_stale\":%llu,\"acquires\":%llu,\"releases\":%llu,"
        "\"oversize\":%llu,\"backpressure_waits\":%llu,\"backpressure_ms\":%.3f,\"ring_full_waits\":%llu,"
        "\"ring_full_ms\":%.3f,\"acquire_ms\":%.3f,\"render_busy_ms\":%.3f,\"render_idle_ms\":%.3f,"
        "\"ring_high_water\":%llu,\"recent_acquires\":[",
        g_rth_on.load() ? 1 : 0, st.held, st.frames_in_flight, (unsigned long long)st.records,
        (unsigned long long)st.bytes, (unsigned long long)st.frames_produced, (unsigned long long)st.frames_consumed,
        (unsigned long long)g_rth_presents.load(), (unsigned long long)g_rth_presents_stale.load(),
        (unsigned long long)st.acquires, (unsigned long long)st.releases, (unsigned long long)st.oversize,
        (unsigned long long)st.frame_waits, ms(st.frame_wait_ns), (unsigned long long)st.space_waits,
        ms(st.space_wait_ns), ms(st.acquire_ns), ms(st.render_busy_ns), ms(st.render_idle_ns),
        (unsigned long long)st.high_water);
    RtAcquireEvent ev[k_json_acquires];
    const int k = rt_acquire_events(ev, k_json_acquires);
    for (int i = 0; i < k && n >= 0 && size_t(n) < size; ++i)
        n += std::snprintf(buf + n, size - size_t(n), "%s{\"frame\":%llu,\"wait_us\":%.1f,\"reason\":\"%s\"}",
                           i ? "," : "", (unsigned long long)ev[i].frame, double(ev[i].wait_ns) / 1000.0,
                           ev[i].reason ? ev[i].reason : "?");
    if (n >= 0 && size_t(n) < size) n += std::snprintf(buf + n, size - size_t(n), "],");
    if (n >= 0 && size_t(n) < size) n += gl_renderer_present_thread_json(buf + n, int(size - size_t(n)));
    return n;
}

void gl_renderer_render_thread_exec_for_test(void (*exec)(void*, const RtRecordHeader*, const uint8_t*)) {
    s_exec_for_test = exec;
}
}
